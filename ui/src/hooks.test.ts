import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { latestOnly, oneAtATime, pollWhileShown, type Visibility } from "./hooks";

/** A load whose answers the test hands out, one per call, in any order. */
function asked() {
  const calls: { resolve(v: string): void; reject(e: unknown): void; arg: number }[] = [];
  const ask = (arg: number) => new Promise<string>((resolve, reject) => calls.push({ resolve, reject, arg }));
  const seen: string[] = [];
  const loader = latestOnly(ask, { value: (v) => seen.push(`value ${v}`), error: (e) => seen.push(`error ${e}`) });
  return { calls, seen, loader };
}

describe("latestOnly", () => {
  it("reports an answer and an error's text, and hands the answer back", async () => {
    const { calls, seen, loader } = asked();
    const first = loader.load(1);
    calls[0]!.resolve("a");
    await expect(first).resolves.toBe("a");
    const second = loader.load(2);
    calls[1]!.reject(new Error("Access is denied."));
    await expect(second).resolves.toBeNull();
    expect(calls.map((c) => c.arg)).toEqual([1, 2]);
    expect(seen).toEqual(["value a", "error Access is denied."]);
  });

  it("drops an answer or error overtaken by a later load", async () => {
    const { calls, seen, loader } = asked();
    const older = loader.load(1);
    const olderFails = loader.load(2);
    const newer = loader.load(3);
    calls[2]!.resolve("new");
    calls[0]!.resolve("old");
    calls[1]!.reject("late error");
    expect(await Promise.all([older, olderFails, newer])).toEqual([null, null, "new"]);
    expect(seen).toEqual(["value new"]);
  });

  it("reports nothing once stopped", async () => {
    const { calls, seen, loader } = asked();
    const ok = loader.load(1);
    const bad = loader.load(2);
    loader.stop();
    calls[0]!.resolve("a");
    calls[1]!.reject("b");
    expect(await Promise.all([ok, bad])).toEqual([null, null]);
    expect(seen).toEqual([]);
  });
});

/** A page whose visibility the test sets, as minimising and restoring the window does. */
function fakePage() {
  let listeners: (() => void)[] = [];
  const page = {
    visibilityState: "visible" as DocumentVisibilityState,
    addEventListener: (_: string, fn: () => void) => void listeners.push(fn),
    removeEventListener: (_: string, fn: () => void) => void (listeners = listeners.filter((l) => l !== fn)),
    set(state: DocumentVisibilityState) {
      page.visibilityState = state;
      for (const fn of [...listeners]) fn();
    },
    listening: () => listeners.length,
  };
  return page satisfies Visibility;
}

describe("pollWhileShown", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it("polls at once and on time while shown, never while hidden, and at once when shown again", () => {
    const page = fakePage();
    const poll = vi.fn();
    const stop = pollWhileShown(poll, 1500, page);
    expect(poll).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(3000);
    expect(poll).toHaveBeenCalledTimes(3);

    page.set("hidden");
    vi.advanceTimersByTime(30_000);
    expect(poll).toHaveBeenCalledTimes(3);

    page.set("visible");
    expect(poll).toHaveBeenCalledTimes(4);
    vi.advanceTimersByTime(1500);
    expect(poll).toHaveBeenCalledTimes(5);

    stop();
    vi.advanceTimersByTime(30_000);
    page.set("hidden");
    page.set("visible");
    expect(poll).toHaveBeenCalledTimes(5);
    expect(page.listening()).toBe(0);
  });

  it("waits for a page that starts hidden", () => {
    const page = fakePage();
    page.visibilityState = "hidden";
    const poll = vi.fn();
    pollWhileShown(poll, 1500, page);
    vi.advanceTimersByTime(30_000);
    expect(poll).not.toHaveBeenCalled();
    page.set("visible");
    expect(poll).toHaveBeenCalledTimes(1);
  });
});

describe("oneAtATime", () => {
  /** A task the test settles by hand, noting when it starts. */
  function held(name: string, log: string[]) {
    let settle!: (ok: boolean) => void;
    const task = () =>
      new Promise<string>((resolve, reject) => {
        log.push(`start ${name}`);
        settle = (ok) => (ok ? resolve(name) : reject(name));
      });
    return { task, settle: (ok: boolean) => settle(ok) };
  }
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it.each([
    ["answered", true],
    ["failed", false],
  ])("starts a task only once the one before it has %s, and gives each its own outcome", async (_, ok) => {
    const log: string[] = [];
    const inOrder = oneAtATime();
    const first = held("first", log);
    const second = held("second", log);
    const a = inOrder(first.task);
    const b = inOrder(second.task);
    a.catch(() => {});
    await flush();
    expect(log).toEqual(["start first"]);
    first.settle(ok);
    await flush();
    expect(log).toEqual(["start first", "start second"]);
    second.settle(true);
    await expect(b).resolves.toBe("second");
    if (ok) await expect(a).resolves.toBe("first");
    else await expect(a).rejects.toBe("first");
  });
});
