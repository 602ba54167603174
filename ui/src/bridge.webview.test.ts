import { describe, expect, it } from "vitest";
import { webviewTransport, type UpdateProgress, type WebViewChannel } from "./bridge";

/** Records what the page posts; `reply` plays the window's answers. */
function fakeChannel() {
  const posted: { id: number; command: string; args: object }[] = [];
  let listener: ((event: { data: unknown }) => void) | null = null;
  const channel: WebViewChannel = {
    postMessage: (message) => void posted.push(message as (typeof posted)[number]),
    addEventListener: (_type, l) => void (listener = l),
  };
  return { channel, posted, reply: (data: unknown) => listener?.({ data }) };
}

describe("webviewTransport", () => {
  it("posts {id, command, args} and resolves the answer with the same id", async () => {
    const { channel, posted, reply } = fakeChannel();
    const t = webviewTransport(channel);
    const a = t.call("preset_ids", { preset: "Lite" });
    const b = t.call("is_admin", {});
    expect(posted).toEqual([
      { id: 1, command: "preset_ids", args: { preset: "Lite" } },
      { id: 2, command: "is_admin", args: {} },
    ]);
    // Answers arrive in the order the commands finish.
    reply({ id: 2, ok: true });
    reply({ id: 1, ok: ["game_mode"] });
    await expect(a).resolves.toEqual(["game_mode"]);
    await expect(b).resolves.toBe(true);
  });

  it.each([
    [{ err: "command apply_tweaks missing required key skipRestore" }, "command apply_tweaks missing required key skipRestore"],
    [{ err: { code: 5 } }, '{"code":5}'],
    [{ nothing: 1 }, 'The native side sent an answer without "ok" or "err": {"id":1,"nothing":1}'],
  ])("rejects %j with a text", async (answer, text) => {
    const { channel, reply } = fakeChannel();
    const call = webviewTransport(channel).call("apply_tweaks", { ids: [] });
    reply({ id: 1, ...answer });
    await expect(call).rejects.toBe(text);
  });

  it("ignores messages that are not its answers", async () => {
    const { channel, reply } = fakeChannel();
    const call = webviewTransport(channel).call("revert_all", {});
    for (const noise of [null, "text", 42, { id: null, err: "unreadable" }, { id: 99, ok: 1 }, { id: "1", ok: 1 }]) reply(noise);
    reply({ id: 1, ok: null });
    await expect(call).resolves.toBeNull();
  });

  it("rejects when the channel refuses the message", async () => {
    const channel: WebViewChannel = {
      postMessage: () => {
        throw new Error("channel closed");
      },
      addEventListener: () => {},
    };
    await expect(webviewTransport(channel).call("is_admin", {})).rejects.toBe("Cannot reach the native side: channel closed");
  });

  it("hands events to their listeners until they stop listening", () => {
    const { channel, reply } = fakeChannel();
    const t = webviewTransport(channel);
    const seen: unknown[] = [];
    const stop = t.on("boost-event", (p) => seen.push(p));
    reply({ event: "boost-event", payload: { type: "Started", game: "cs2.exe", closed: 2 } });
    reply({ event: "other-event", payload: 1 });
    stop();
    reply({ event: "boost-event", payload: { type: "Ended", game: "cs2.exe" } });
    expect(seen).toEqual([{ type: "Started", game: "cs2.exe", closed: 2 }]);
  });

  it.each([
    ["minimize", "window.minimize"],
    ["toggleMaximize", "window.toggle_maximize"],
    ["close", "window.close"],
    ["startDrag", "window.start_drag"],
  ] as const)("window.%s posts %s", async (op, command) => {
    const { channel, posted, reply } = fakeChannel();
    const done = webviewTransport(channel).window[op]();
    expect(posted).toEqual([{ id: 1, command, args: {} }]);
    reply({ id: 1, ok: null });
    await expect(done).resolves.toBeUndefined();
  });

  it("asks the window for its state with window.state", async () => {
    const { channel, posted, reply } = fakeChannel();
    const state = webviewTransport(channel).window.state();
    expect(posted).toEqual([{ id: 1, command: "window.state", args: {} }]);
    reply({ id: 1, ok: { maximized: true } });
    await expect(state).resolves.toEqual({ maximized: true });
  });

  it("checks for an update and follows its download under the install call's id", async () => {
    const { channel, posted, reply } = fakeChannel();
    const t = webviewTransport(channel);
    const check = t.checkUpdate();
    reply({ id: 1, ok: { version: "0.5.0", notes: "", pub_date: null } });
    const update = await check;
    expect(update?.version).toBe("0.5.0");
    const reports: UpdateProgress[] = [];
    const install = update!.downloadAndInstall((r) => reports.push(r));
    expect(posted[1]).toEqual({ id: 2, command: "updater.download_and_install", args: {} });
    reply({ id: 2, progress: { event: "Started", contentLength: 10 } });
    reply({ id: 2, progress: { event: "Progress", chunkLength: 10 } });
    reply({ id: 2, progress: { event: "Finished" } });
    reply({ id: 2, ok: null });
    await expect(install).resolves.toBeUndefined();
    expect(reports).toEqual([
      { event: "Started", contentLength: 10 },
      { event: "Progress", chunkLength: 10 },
      { event: "Finished" },
    ]);
  });

  it.each([
    [{ ok: null }, null],
    [{ err: "the updater is not available yet" }, "rejected"],
  ])("update check answered %j", async (answer, outcome) => {
    const { channel, reply } = fakeChannel();
    const check = webviewTransport(channel).checkUpdate();
    reply({ id: 1, ...answer });
    if (outcome === null) await expect(check).resolves.toBeNull();
    else await expect(check).rejects.toBe("the updater is not available yet");
  });
});
