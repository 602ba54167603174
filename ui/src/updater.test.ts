import { describe, expect, it } from "vitest";
import type { UpdateProgress } from "./commands";
import { checkForUpdate, checkOutcome, downloadPercent, installFollowingProgress, progressTracker } from "./updater";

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
    track({ event: "Started", content_length: 200 });
    track({ event: "Progress", chunk_length: 50 });
    track({ event: "Progress", chunk_length: 49 });
    track({ event: "Finished" });
    expect(seen).toEqual([0, 25, 50, 100]);
  });

  it("computes nothing while the total is unknown and passes over sizes that are not counts", () => {
    const seen: (number | null)[] = [];
    const track = progressTracker((p) => seen.push(p));
    track({ event: "Started", content_length: null });
    track({ event: "Progress", chunk_length: 50 });
    track({ event: "Finished" });
    const bad = progressTracker((p) => seen.push(p));
    bad({ event: "Started", content_length: 100 });
    bad({ event: "Progress", chunk_length: -1 });
    bad({ event: "Progress", chunk_length: "4" as unknown as number });
    bad({ event: "Progress", chunk_length: 10 });
    expect(seen).toEqual([null, null, null, 0, 0, 0, 10]);
  });

  /** An event source the test feeds; `following` counts the listeners still there. */
  function reports() {
    const handlers = new Set<(report: UpdateProgress) => void>();
    return {
      follow: (handler: (report: UpdateProgress) => void) => {
        handlers.add(handler);
        return () => void handlers.delete(handler);
      },
      send: (report: UpdateProgress) => [...handlers].forEach((h) => h(report)),
      following: () => handlers.size,
    };
  }

  it("follows the download until Finished, also past the install's answer", async () => {
    const wire = reports();
    const seen: (number | null)[] = [];
    let answer: () => void = () => {};
    const done = installFollowingProgress(
      (p) => seen.push(p),
      wire.follow,
      () => new Promise<void>((r) => (answer = r)),
    );
    wire.send({ event: "Started", content_length: 300 });
    wire.send({ event: "Progress", chunk_length: 200 });
    answer();
    await done;
    wire.send({ event: "Progress", chunk_length: 100 });
    wire.send({ event: "Finished" });
    expect(wire.following()).toBe(0);
    wire.send({ event: "Progress", chunk_length: 5 });
    expect(seen).toEqual([0, 67, 100, 100]);
  });

  it("rejects a refused install with its text and stops following", async () => {
    const wire = reports();
    const seen: (number | null)[] = [];
    const done = installFollowingProgress(
      (p) => seen.push(p),
      wire.follow,
      () => Promise.reject("the update package does not match its signature"),
    );
    wire.send({ event: "Started", content_length: null });
    await expect(done).rejects.toBe("the update package does not match its signature");
    expect(wire.following()).toBe(0);
    wire.send({ event: "Finished" });
    expect(seen).toEqual([null]);
  });

  it.each([
    [null, null],
    [
      { version: "0.5.0", notes: "", pub_date: "" },
      { version: "0.5.0", notes: "", pub_date: "" },
    ],
  ])("a check answered %j finds %j", async (answer, found) => {
    await expect(checkForUpdate(async () => answer)).resolves.toEqual(found);
  });

  it.each([
    [{ notes: "x" }, 'The native side sent an update without a version: {"notes":"x"}'],
    ["0.5.0", 'The native side sent an update without a version: "0.5.0"'],
    [{ version: 5 }, 'The native side sent an update without a version: {"version":5}'],
  ])("a check answered %j rejects with its text", async (answer, text) => {
    await expect(checkForUpdate(async () => answer)).rejects.toBe(text);
  });

  it("passes a failed check's text on", async () => {
    const unconfigured = "updates are not configured in this build (no update endpoint or public key)";
    await expect(checkForUpdate(() => Promise.reject(unconfigured))).rejects.toBe(unconfigured);
  });
});

describe("a check's outcome", () => {
  const update = { version: "2.0.0", notes: "", pub_date: "" };
  it.each([
    ["the host's own text", "updates are not configured in this build (no update endpoint or public key)"],
    ["an error's message", new Error("cannot fetch the update manifest: timed out")],
  ])("says why it could not check: %s", async (_, error) => {
    const outcome = await checkOutcome(true, () => Promise.reject(error));
    expect(outcome).toEqual({
      phase: "checkFailed",
      manual: true,
      reason: typeof error === "string" ? error : error.message,
    });
  });

  it("hands on an update or up to date", async () => {
    expect(await checkOutcome(false, async () => update)).toEqual({ phase: "available", update });
    expect(await checkOutcome(false, async () => null)).toEqual({ phase: "upToDate", manual: false });
  });
});
