import { beforeEach, describe, expect, it, vi } from "vitest";

// Every native call the module makes, in order, each answered by the test.
const calls: { command: string; args: object; resolve(v: unknown): void; reject(e: string): void }[] = [];
vi.mock("./bridge", () => ({
  call: (command: string, args: object) =>
    new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })),
  on: () => () => {},
  listening: () => Promise.resolve(),
  appWindow: {},
}));

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const SCAN = { class: "Mid" };

async function fresh() {
  vi.resetModules();
  calls.length = 0;
  return import("./firstScreen");
}

describe("first screen calls", () => {
  beforeEach(() => void (calls.length = 0));

  it("sends the scan alone, then the first preset's ids once it answered", async () => {
    const first = await fresh();
    first.startFirstScreen();
    first.startFirstScreen();
    expect(calls.map((c) => c.command)).toEqual(["system_scan"]);
    calls[0]!.resolve(SCAN);
    await flush();
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ["system_scan", {}],
      ["preset_ids", { preset: first.FIRST_PRESET }],
    ]);
    expect(await first.firstScan()).toBe(SCAN);
  });

  it("hands the early ids to the first ask for that preset only; later asks go out anew", async () => {
    const first = await fresh();
    first.startFirstScreen();
    calls[0]!.resolve(SCAN);
    await flush();
    calls[1]!.resolve(["a", "b"]);
    expect(await first.presetIds(first.FIRST_PRESET)).toEqual(["a", "b"]);
    expect(calls).toHaveLength(2);
    const again = first.presetIds(first.FIRST_PRESET);
    const other = first.presetIds("Max");
    expect(calls.slice(2).map((c) => c.args)).toEqual([{ preset: first.FIRST_PRESET }, { preset: "Max" }]);
    calls[2]!.resolve(["c"]);
    calls[3]!.resolve(["d"]);
    expect([await again, await other]).toEqual([["c"], ["d"]]);
  });

  it.each([
    ["the scan fails", (c: typeof calls) => c[0]!.reject("no scan"), ["system_scan"]],
    [
      "the ids fail",
      async (c: typeof calls) => {
        c[0]!.resolve(SCAN);
        await flush();
        c[1]!.reject("no ids");
      },
      ["system_scan", "preset_ids"],
    ],
  ])("lets the deferred calls go when %s, and the taker hears the error", async (_, fail, sent) => {
    const first = await fresh();
    const after = vi.fn();
    void first.afterFirstScreen().then(after);
    await flush();
    expect(after).not.toHaveBeenCalled();
    await fail(calls);
    await flush();
    expect(after).toHaveBeenCalledOnce();
    expect(calls.map((c) => c.command)).toEqual(sent);
    await expect(first.presetIds(first.FIRST_PRESET)).rejects.toMatch(/^no /);
  });

  it.each([
    ["answers", (c: typeof calls) => c[0]!.resolve(SCAN), SCAN],
    ["fails", (c: typeof calls) => c[0]!.reject("no scan"), null],
  ])("lets the first render go as soon as the scan %s, with its answer at hand", async (_, settle, scanned) => {
    const first = await fresh();
    const go = vi.fn();
    void first.scanOrAfter(60_000).then(go);
    await flush();
    expect(go).not.toHaveBeenCalled();
    expect(first.scannedYet()).toBeNull();
    settle(calls);
    await flush();
    expect(go).toHaveBeenCalledOnce();
    expect(first.scannedYet()).toEqual(scanned);
  });

  it("lets the first render go without a scan that takes too long", async () => {
    vi.useFakeTimers();
    try {
      const first = await fresh();
      const go = vi.fn();
      void first.scanOrAfter(150).then(go);
      await vi.advanceTimersByTimeAsync(149);
      expect(go).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(go).toHaveBeenCalledOnce();
      expect(first.scannedYet()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the page's first import", () => {
  it("sends the scan as it is evaluated, before the rest of the page's script", async () => {
    vi.resetModules();
    calls.length = 0;
    await import("./firstScreenStart");
    expect(calls.map((c) => c.command)).toEqual(["system_scan"]);
    const first = await import("./firstScreen");
    first.startFirstScreen();
    expect(calls).toHaveLength(1);
  });
});
