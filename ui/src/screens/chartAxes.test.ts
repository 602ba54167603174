import { describe, expect, it } from "vitest";
import type { FpsResult } from "../commands";
import {
  frameReadout,
  keyIndex,
  niceTicks,
  percentileReadout,
  pointIndex,
  pointShare,
  pointerShare,
  tickLabels,
} from "./chartAxes";
import { chartTop } from "./fpsLogic";

describe("niceTicks", () => {
  it.each([
    // The value axis of the frame-time chart: its top is 1.1 × the slowest point.
    ["frame times near 16.7 ms, all equal", chartTop([[16.7, 16.7]]), 4, [0, 5, 10, 15]],
    ["one point", chartTop([[8]]), 4, [0, 2, 4, 6, 8]],
    ["a huge outlier", chartTop([[7, 8, 500]]), 4, [0, 100, 200, 300, 400, 500]],
    ["fractions of a millisecond", chartTop([[0.9]]), 4, [0, 0.2, 0.4, 0.6, 0.8]],
    ["tenths summing with float dust", 0.3, 3, [0, 0.1, 0.2, 0.3]],
    // The time axis of 15, 30 and 60 s tests, and the percentile axis.
    ["15 s", 15, 4, [0, 5, 10, 15]],
    ["30 s", 30, 4, [0, 10, 20, 30]],
    ["60 s", 60, 4, [0, 20, 40, 60]],
    ["percentiles", 100, 4, [0, 20, 40, 60, 80, 100]],
  ])("%s", (_what, top, count, ticks) => {
    expect(niceTicks(top, count)).toEqual(ticks);
  });

  it.each([0, -3, NaN, Infinity])("an axis up to %d has only 0", (top) => {
    expect(niceTicks(top, 4)).toEqual([0]);
  });
});

describe("tickLabels", () => {
  it.each([
    ["en", [0, 5, 10, 15], ["0", "5", "10", "15"]],
    ["en", [0, 0.2, 0.4], ["0.0", "0.2", "0.4"]],
    ["es", [0, 0.5, 1], ["0,0", "0,5", "1,0"]],
    ["en", [0, 2000, 4000], ["0", "2,000", "4,000"]],
    // Arabic and Urdu keep the Western digits the rest of the page shows.
    ["ar", [0, 5, 10], ["0", "5", "10"]],
    ["ur-PK", [0, 0.5], ["0.0", "0.5"]],
  ])("%s: %j", (locale, ticks, labels) => {
    expect(tickLabels(ticks, locale)).toEqual(labels);
  });
});

describe("the point under the pointer", () => {
  it.each([
    // x, chart left, chart width → share
    [100, 100, 600, 0],
    [400, 100, 600, 0.5],
    [700, 100, 600, 1],
    [50, 100, 600, 0],
    [900, 100, 600, 1],
    [100, 100, 0, 0],
  ])("x %d on a chart at %d, %d wide is at %d", (x, left, width, share) => {
    expect(pointerShare(x, left, width)).toBe(share);
  });

  it.each([
    // share, points → index
    [0, 240, 0],
    [1, 240, 239],
    [0.5, 240, 120],
    [0.5, 101, 50],
    [0.994, 101, 99],
    [0.7, 1, 0],
    [0.5, 0, -1],
    [-1, 10, 0],
    [2, 10, 9],
  ])("share %d of %d points is point %d", (share, n, index) => {
    expect(pointIndex(share, n)).toBe(index);
  });

  it("finds each point again at its own share", () => {
    for (const n of [1, 2, 101, 240]) for (let i = 0; i < n; i++) expect(pointIndex(pointShare(i, n), n)).toBe(i);
  });

  it.each([
    ["ArrowRight", 5, 6],
    ["ArrowLeft", 5, 4],
    ["ArrowUp", 5, 6],
    ["ArrowDown", 5, 4],
    ["ArrowLeft", 0, 0],
    ["ArrowRight", 100, 100],
    ["PageUp", 5, 15],
    ["PageDown", 5, 0],
    ["Home", 50, 0],
    ["End", 3, 100],
    ["Enter", 5, null],
    ["a", 5, null],
  ])("%s from point %d of 101 goes to %s", (key, from, to) => {
    expect(keyIndex(key, from, 101)).toBe(to);
  });

  it("moves nowhere on a chart without points", () => {
    expect(keyIndex("ArrowRight", -1, 0)).toBeNull();
  });
});

const result = (frames: number, seconds: number, frame_times: number[]): FpsResult => ({
  avg_fps: 144,
  low1_fps: 90,
  low01_fps: 60,
  frames,
  seconds,
  frame_times,
});

describe("frameReadout", () => {
  it.each([
    // A short test: every point is a frame, at its time into the test.
    [
      "a frame of a short test",
      result(200, 2, Array(200).fill(10)),
      50,
      "en",
      "chartFrame",
      { time: "0.5", ms: "10.0", fps: "100" },
    ],
    // 6,174 frames in 60 s: stretches of ⌈6174 ÷ 240⌉ = 26 frames, so 238 points, the last
    // one the 12 frames left.
    [
      "the slowest frame of a stretch",
      result(6174, 60, Array(238).fill(8.1)),
      120,
      "en",
      "chartStretch",
      { from: "30.3", to: "30.6", count: "26", ms: "8.1", fps: "123" },
    ],
    [
      "the shorter last stretch",
      result(6174, 60, Array(238).fill(8.1)),
      237,
      "en",
      "chartStretch",
      { from: "59.9", to: "60.0", count: "12", ms: "8.1", fps: "123" },
    ],
    ["one point", result(1, 0.02, [16.7]), 0, "en", "chartFrame", { time: "0.0", ms: "16.7", fps: "60" }],
    [
      "a time of 0, which has no rate",
      result(3, 1, [0, 5, 5]),
      0,
      "en",
      "chartFrame",
      { time: "0.0", ms: "0.0", fps: "–" },
    ],
    ["a huge outlier", result(3, 1, [5, 1234.56, 5]), 1, "en", "chartFrame", { time: "0.3", ms: "1,234.6", fps: "1" }],
    [
      "in Spanish",
      result(200, 2, Array(200).fill(12.25)),
      150,
      "es",
      "chartFrame",
      { time: "1,5", ms: "12,3", fps: "82" },
    ],
  ])("%s", (_what, r, index, locale, text, values) => {
    expect(frameReadout(r, index, locale)).toEqual({ text, values });
  });

  it.each([-1, 238])("has none for point %d, which is not there", (index) => {
    expect(frameReadout(result(6174, 60, Array(238).fill(8)), index, "en")).toBeNull();
  });
});

describe("percentileReadout", () => {
  const curve = Array.from({ length: 101 }, (_, p) => 5 + p / 10);
  it.each([
    [0, { p: "0", ms: "5.0", fps: "200" }],
    [99, { p: "99", ms: "14.9", fps: "67" }],
    [100, { p: "100", ms: "15.0", fps: "67" }],
  ])("percentile %d", (index, values) => {
    expect(percentileReadout(curve, index, "en")).toEqual({ text: "chartPercentile", values });
  });

  it("has none past the curve", () => {
    expect(percentileReadout(curve, 101, "en")).toBeNull();
  });
});
