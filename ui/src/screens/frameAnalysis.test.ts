import { describe, expect, it } from "vitest";
import type { FpsRecord } from "../commands";
import { differenceBands, everyFrame, frameFigures, stretchLength, stutterParts } from "./frameAnalysis";
import { fpsRecord } from "../testRecords";

const record = (frames: number, frame_times: number[], at = 1797148800): FpsRecord =>
  fpsRecord({
    id: at * 1000 + (frames % 1000),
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

describe("frameFigures", () => {
  const curve = Array.from({ length: 101 }, (_, i) => 10 + i / 10);
  const stutters = { count: 17, per_minute: 68, time_share: 0.05 };
  const withFigures = (percentiles: number[] | null | undefined, s: typeof stutters | null | undefined) => {
    const r = record(900, Array(240).fill(16));
    return { ...r, result: { ...r.result, percentiles, stutters: s } };
  };

  it("reads the engine's curve and stutters, never the chart's points", () => {
    expect(frameFigures(withFigures(curve, stutters))).toEqual({ curve, stutters });
  });

  it.each([
    ["a record older than them", undefined, undefined],
    ["a record written with them empty", null, null],
    ["a curve without stutters", curve, null],
    ["stutters without a curve", null, stutters],
  ])("is unavailable for %s", (_what, percentiles, s) => {
    expect(frameFigures(withFigures(percentiles, s))).toBeNull();
  });
});

describe("stutterParts", () => {
  it("gives a 15 s and a 60 s test of one game the same rate, while their counts differ", () => {
    const short = { count: 15, per_minute: 60, time_share: 0.0291 };
    const long = { count: 60, per_minute: 60, time_share: 0.0291 };
    expect(stutterParts([short, long])).toEqual({ count: "15 → 60", perMinute: "60.0 → 60.0", share: "2.9 % → 2.9 %" });
  });

  it("reads one test alone", () => {
    expect(stutterParts([{ count: 3, per_minute: 2.25, time_share: 0.001 }])).toEqual({
      count: "3",
      perMinute: "2.3",
      share: "0.1 %",
    });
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
