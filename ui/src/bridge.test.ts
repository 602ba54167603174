import { describe, expect, it } from "vitest";
import { httpTransport, readInvokeAnswer, tokenFromHash } from "./bridge";
import { downloadPercent, progressTracker } from "./updater";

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
    [200, '{"err": "command apply_tweaks missing required key skipRestore"}', "command apply_tweaks missing required key skipRestore"],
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
    await expect(t.invoke("preset_ids", { preset: "Lite" })).resolves.toEqual(["game_mode"]);
    expect(seen[0]!.url).toBe("/invoke/preset_ids");
    expect(seen[0]!.init.method).toBe("POST");
    expect((seen[0]!.init.headers as Record<string, string>)["X-Velocis-Token"]).toBe("tok123");
    expect(seen[0]!.init.body).toBe('{"preset":"Lite"}');
  });

  it("rejects with a text when the host cannot be reached", async () => {
    const t = httpTransport("x", async () => { throw new TypeError("Failed to fetch"); });
    await expect(t.invoke("is_admin", {})).rejects.toBe("Cannot reach the native side: Failed to fetch");
  });

  it("rejects the update check: the dev host has no updater", async () => {
    await expect(httpTransport("x").checkUpdate()).rejects.toBe("The dev host has no updater.");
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

describe("update progress", () => {
  it.each([
    [null, 500, null],
    [1000, 0, 0],
    [1000, 333, 33],
    [1000, 1500, 100],
  ])("total %s, received %d → %s", (total, received, percent) => {
    expect(downloadPercent(total, received)).toBe(percent);
  });

  it("adds up the chunks after the start report", () => {
    const seen: (number | null)[] = [];
    const track = progressTracker((p) => seen.push(p));
    track({ event: "Started", contentLength: 200 });
    track({ event: "Progress", chunkLength: 50 });
    track({ event: "Progress", chunkLength: 49 });
    track({ event: "Finished" });
    expect(seen).toEqual([0, 25, 50, 100]);
  });
});
