import { describe, expect, it } from "vitest";
import type { RestorePoint, TweakStatus } from "../commands";
import { activeChanges, createdSeconds, shownPoints } from "./safetyLogic";
import { tweakStatus } from "../testRecords";

const tweak = (id: string, applied: boolean, applied_at: number | null): TweakStatus =>
  tweakStatus({ id, applied, applied_at, drift: applied ? "None" : null, recommended_for: ["Low"] });

describe("activeChanges", () => {
  it.each([
    [
      "applied tweaks only, newest first, a missing time last",
      [tweak("a", true, 100), tweak("b", false, null), tweak("c", true, null), tweak("d", true, 300)],
      ["d", "a", "c"],
    ],
    ["nothing applied", [tweak("a", false, null)], []],
  ])("%s", (_what, tweaks, ids) => {
    expect(activeChanges(tweaks).map((tw) => tw.id)).toEqual(ids);
  });
});

describe("restore points", () => {
  const point = (n: number): RestorePoint => ({
    SequenceNumber: n,
    Description: `p${n}`,
    Created: "2026-12-01T10:00:00",
  });
  it.each([
    [3, 3],
    [6, 6],
    [9, 6],
  ])("%d points show %d", (count, shown) => {
    const points = Array.from({ length: count }, (_, i) => point(count - i));
    expect(shownPoints(points)).toEqual(points.slice(0, shown));
  });

  it("reads the creation time as the local time it is", () => {
    expect(createdSeconds("2026-12-01T10:05:09")).toBe(new Date(2026, 11, 1, 10, 5, 9).getTime() / 1000);
  });

  it.each([
    "",
    "2026-12-01 10:05:09",
    "2026-12-01T10:05",
    "2026-13-01T10:05:09",
    "2026-11-31T10:05:09",
    "2026-12-01T24:00:00",
    "soon",
  ])("leaves %j as Windows' own text", (created) => {
    expect(createdSeconds(created)).toBeNull();
  });
});
