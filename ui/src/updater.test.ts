import { describe, expect, it } from "vitest";
import { downloadPercent, progressTracker } from "./updater";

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
