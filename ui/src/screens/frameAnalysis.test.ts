import { describe, expect, it } from "vitest";
import type { FpsRecord } from "../commands";
import {
  csvFileName,
  csvText,
  differenceBands,
  everyFrame,
  percentileCurve,
  stretchLength,
  stutterIndexes,
} from "./frameAnalysis";

const record = (frames: number, frame_times: number[], at = 1797148800): FpsRecord => ({
  id: at * 1000 + (frames % 1000),
  game: "cs2.exe",
  label: "before",
  at,
  result: { avg_fps: 144, low1_fps: 90, low01_fps: 60, frames, seconds: 1, frame_times },
});

describe("stretchLength", () => {
  // The engine's series: 240 frames give 240 points, 241 give 121 (stretches of 2), 481 give 161.
  it.each([
    [10, 1],
    [240, 1],
    [241, 2],
    [481, 3],
    [4320, 18],
  ])("%d frames → stretches of %d", (frames, k) => {
    expect(stretchLength(frames)).toBe(k);
  });

  it.each([
    ["every frame up to 240", record(10, Array(10).fill(16)), true],
    ["the slowest of each stretch beyond", record(241, Array(121).fill(16)), false],
  ])("%s", (_what, r, all) => {
    expect(everyFrame(r)).toBe(all);
  });
});

describe("percentileCurve", () => {
  it("takes the sorted value at round((n − 1) × p), the engine's rank rule", () => {
    // Sorted: 1 … 5; n − 1 = 4: p 0 → 1, 0.25 → 2, 0.5 → 3, 0.75 → 4, 1 → 5.
    expect(percentileCurve([5, 1, 4, 2, 3], 4)).toEqual([1, 2, 3, 4, 5]);
  });

  it("rounds halves up like the engine, so 0.1 of 6 points reads the second", () => {
    // (6 − 1) × 0.1 = 0.5 → index 1.
    expect(percentileCurve([10, 20, 30, 40, 50, 60], 10)[1]).toBe(20);
  });

  it("has 101 points from the fastest to the slowest frame", () => {
    const curve = percentileCurve([7, 9, 8, 30]);
    expect([curve.length, curve[0], curve[100]]).toEqual([101, 7, 30]);
  });

  it("never falls as the percentile rises", () => {
    const curve = percentileCurve([16, 17, 15, 40, 16, 18, 14, 33]);
    expect(curve.every((ms, i) => i === 0 || ms >= curve[i - 1]!)).toBe(true);
  });

  it("is empty without frame times", () => {
    expect(percentileCurve([])).toEqual([]);
  });
});

describe("stutterIndexes", () => {
  it.each([
    ["a spike over twice its neighbours' median", [16, 16, 16, 16, 40, 16, 16, 16], [4]],
    ["exactly twice is no stutter", [10, 10, 10, 20, 10, 10], []],
    ["a steady series has none", Array(20).fill(16.7), []],
    // The median of up to five points each side: one other slow point nearby does not hide it.
    ["two spikes close together both count", [10, 10, 10, 35, 10, 36, 10, 10, 10], [3, 5]],
    ["a first point is compared with those after it", [50, 16, 16, 16], [0]],
    ["a slow stretch is no stutter once it is the neighbourhood", [10, 10, 30, 30, 30, 30, 30, 30, 30], []],
    ["a single point has no neighbours", [99], []],
  ])("%s", (_what, times, indexes) => {
    expect(stutterIndexes(times)).toEqual(indexes);
  });
});

describe("differenceBands", () => {
  // Top 140 makes a frame time of n ms sit at y = 140 − n.
  it("marks where the result is slower and where faster, cut where they cross", () => {
    const bands = differenceBands([10, 10, 10, 10, 10], [20, 20, 10, 0, 0], 140);
    expect(bands).toEqual([
      { points: "0,120 150,120 300,130 300,130 150,130 0,130", slower: true },
      { points: "300,130 450,140 600,140 600,130 450,130 300,130", slower: false },
    ]);
  });

  it.each([
    ["equal curves", [5, 6, 7], [5, 6, 7], 140],
    ["a single point", [5], [6], 140],
    ["no scale", [5, 6], [6, 7], 0],
  ])("draws nothing for %s", (_what, baseline, result, top) => {
    expect(differenceBands(baseline, result, top)).toEqual([]);
  });
});

describe("csvText", () => {
  it("lists every frame with its time as the engine sent it", () => {
    expect(csvText(record(3, [16.5, 7.25, 33.333332061767578]))).toBe(
      "first_frame,last_frame,frame_time_ms\r\n0,0,16.5\r\n1,1,7.25\r\n2,2,33.33333206176758\r\n",
    );
  });

  it("names the frames each point stands for beyond 240 frames", () => {
    // 481 frames: stretches of 3, 161 points, the last one frame 480 alone.
    const lines = csvText(
      record(
        481,
        Array.from({ length: 161 }, (_, i) => i + 1),
      ),
    )
      .trimEnd()
      .split("\r\n");
    expect([lines.length, lines[1], lines[2], lines[161]]).toEqual([162, "0,2,1", "3,5,2", "480,480,161"]);
  });

  it("is the header alone for a record without frame times", () => {
    expect(csvText(record(0, []))).toBe("first_frame,last_frame,frame_time_ms\r\n");
  });
});

describe("csvFileName", () => {
  it.each([
    ["cs2.exe", 1797148800, "velocis-fps-cs2-20261213-080000.csv"],
    ["Elden Ring.EXE", 1797148861, "velocis-fps-Elden_Ring-20261213-080101.csv"],
    ["..\\x.exe", 0, "velocis-fps-_x-19700101-000000.csv"],
  ])("%s at %d → %s", (game, at, name) => {
    expect(csvFileName({ ...record(1, [1], at), game })).toBe(name);
  });
});
