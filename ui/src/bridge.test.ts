import { describe, expect, it } from "vitest";
import { httpTransport, readInvokeAnswer, tokenFromHash, webviewTransport, type WebViewChannel } from "./bridge";

describe("readInvokeAnswer", () => {
  it.each([
    [200, '{"ok": true}', true],
    [200, '{"ok": null}', null],
    [200, '{"ok": [1, 2]}', [1, 2]],
    [200, '{"ok": {"score": 81}}', { score: 81 }],
  ])("HTTP %d %s → value", (status, body, value) => {
    expect(readInvokeAnswer(status, body)).toEqual(value);
  });

  it.each([
    [
      200,
      '{"err": "command apply_tweaks missing required key skipRestore"}',
      "command apply_tweaks missing required key skipRestore",
    ],
    [200, '{"err": {"code": 5}}', '{"code":5}'],
    [403, "bad token", "The native side answered HTTP 403: bad token"],
    [500, "", "The native side answered HTTP 500."],
    [200, "<html>", "The native side sent an answer that is not JSON: <html>"],
    [200, "[1]", 'The native side sent an answer without "ok" or "err": [1]'],
    [200, "null", 'The native side sent an answer without "ok" or "err": null'],
  ])("HTTP %d %s → rejected with its text", (status, body, text) => {
    let thrown: unknown = "nothing thrown";
    try {
      readInvokeAnswer(status, body);
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBe(text);
  });
});

describe("httpTransport", () => {
  it("posts the arguments with the token and resolves the value", async () => {
    const seen: { url: string; init: RequestInit }[] = [];
    const t = httpTransport("tok123", async (url, init) => {
      seen.push({ url, init });
      return new Response('{"ok": ["game_mode"]}', { status: 200 });
    });
    await expect(t.call("preset_ids", { preset: "Lite" })).resolves.toEqual(["game_mode"]);
    expect(seen[0]!.url).toBe("/invoke/preset_ids");
    expect(seen[0]!.init.method).toBe("POST");
    expect((seen[0]!.init.headers as Record<string, string>)["X-Velocis-Token"]).toBe("tok123");
    expect(seen[0]!.init.body).toBe('{"preset":"Lite"}');
  });

  it("rejects with a text when the host cannot be reached", async () => {
    const t = httpTransport("x", async () => {
      throw new TypeError("Failed to fetch");
    });
    await expect(t.call("is_admin", {})).rejects.toBe("Cannot reach the native side: Failed to fetch");
  });

  it("asks the dev host for its window's state and posts the window operations to it", async () => {
    const urls: string[] = [];
    const t = httpTransport("tok", async (url) => {
      urls.push(url);
      return new Response(url === "/window/state" ? '{"ok": {"maximized": false}}' : '{"ok": null}', { status: 200 });
    });
    await expect(t.window.state()).resolves.toEqual({ maximized: false });
    await t.window.toggleMaximize();
    await t.window.minimize();
    await t.window.startDrag();
    await t.window.close();
    expect(urls).toEqual([
      "/window/state",
      "/window/toggle_maximize",
      "/window/minimize",
      "/window/start_drag",
      "/window/close",
    ]);
  });

  it("rejects a restart as administrator with the dev host's own text", async () => {
    const urls: string[] = [];
    const t = httpTransport("tok", async (url) => {
      urls.push(url);
      return new Response('{"err": "the development host cannot restart as administrator"}', { status: 200 });
    });
    await expect(t.window.restartAsAdmin()).rejects.toBe("the development host cannot restart as administrator");
    expect(urls).toEqual(["/window/restart_as_admin"]);
  });
});

/** A stream the test opens and feeds, as the dev host's /events would. */
class FakeSource extends EventTarget {
  readyState = 0;
  constructor(readonly url: string) {
    super();
  }
  open() {
    this.readyState = 1;
    this.dispatchEvent(new Event("open"));
  }
  send(event: string, payload: unknown) {
    this.dispatchEvent(new MessageEvent(event, { data: JSON.stringify(payload) }));
  }
}

/**
 * A dev host answering every post with `answer`; during `/invoke/update_install` it sends
 * `during` on the stream (only a stream already open would carry them) before answering.
 */
function fakeEventHost(answer: string, during: unknown[] = []) {
  const posts: string[] = [];
  const sources: FakeSource[] = [];
  const fetchFn = async (url: string) => {
    posts.push(url);
    if (url === "/invoke/update_install" && sources[0]?.readyState === 1)
      for (const report of during) sources[0].send("update-progress", report);
    return new Response(answer, { status: 200 });
  };
  const t = httpTransport("tok", fetchFn, (url) => {
    const s = new FakeSource(url);
    sources.push(s);
    return s as unknown as EventSource;
  });
  return { t, posts, sources };
}

describe("httpTransport events", () => {
  it("says when the stream that carries the events is open, so no event is lost", async () => {
    const wire = [
      { event: "Started", content_length: 300 },
      { event: "Progress", chunk_length: 200 },
      { event: "Finished" },
    ];
    const { t, posts, sources } = fakeEventHost('{"ok": null}', wire);
    const seen: unknown[] = [];
    const stop = t.on("update-progress", (p) => seen.push(p));
    expect(sources.map((s) => s.url)).toEqual(["/events?token=tok"]);
    let open = false;
    const listening = t.listening().then(() => (open = true));
    await new Promise((settle) => setTimeout(settle, 0));
    expect(open).toBe(false);
    sources[0]!.open();
    await listening;
    await expect(t.call("update_install", {})).resolves.toBeNull();
    expect(posts).toEqual(["/invoke/update_install"]);
    expect(seen).toEqual(wire);
    stop();
    sources[0]!.send("update-progress", { event: "Finished" });
    expect(seen).toHaveLength(3);
  });

  it("does not keep the page waiting when the stream fails", async () => {
    const { t, sources } = fakeEventHost('{"ok": null}');
    await t.listening(); // nothing listens yet
    t.on("update-progress", () => {});
    const listening = t.listening();
    sources[0]!.dispatchEvent(new Event("error"));
    await expect(listening).resolves.toBeUndefined();
  });
});

describe("tokenFromHash", () => {
  it.each([
    ["#token=abc", "abc"],
    ["#token=a%2Bb", "a+b"],
    ["", ""],
    ["#other=1", ""],
  ])("%s → %s", (hash, token) => {
    expect(tokenFromHash(hash)).toBe(token);
  });
});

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
    [
      { err: "command apply_tweaks missing required key skipRestore" },
      "command apply_tweaks missing required key skipRestore",
    ],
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
    for (const noise of [null, "text", 42, { id: null, err: "unreadable" }, { id: 99, ok: 1 }, { id: "1", ok: 1 }])
      reply(noise);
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
    await expect(webviewTransport(channel).call("is_admin", {})).rejects.toBe(
      "Cannot reach the native side: channel closed",
    );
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

  it.each([
    [{ restarted: true }, true],
    [{ restarted: false }, false],
    [null, false],
  ])("window.restartAsAdmin posts window.restart_as_admin, answered %j: %s", async (answer, restarted) => {
    const { channel, posted, reply } = fakeChannel();
    const done = webviewTransport(channel).window.restartAsAdmin();
    expect(posted).toEqual([{ id: 1, command: "window.restart_as_admin", args: {} }]);
    reply({ id: 1, ok: answer });
    await expect(done).resolves.toBe(restarted);
  });

  it("asks the window for its state with window.state", async () => {
    const { channel, posted, reply } = fakeChannel();
    const state = webviewTransport(channel).window.state();
    expect(posted).toEqual([{ id: 1, command: "window.state", args: {} }]);
    reply({ id: 1, ok: { maximized: true } });
    await expect(state).resolves.toEqual({ maximized: true });
  });
});
