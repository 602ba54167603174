import { describe, expect, it } from "vitest";
import { latestOnly } from "./hooks";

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
