import { describe, expect, it } from "vitest";
import type { FpsChange, FpsRecord } from "../commands";
import {
  dotPositions,
  historyItems,
  intervalBar,
  intervalEnds,
  minutesText,
  seriesTimeLeft,
  SETTLE_SECONDS,
  signedPct,
} from "./fpsMeasureLogic";
import { fpsRecord } from "../testRecords";

const rec = (id: number, series?: [number, number]): FpsRecord =>
  fpsRecord({
    id,
    at: id,
    result: { frames: 1000, seconds: 10 },
    ...(series ? { series: { id: series[0], run: series[1] } } : {}),
  });

const change = (low: number | null, high: number | null, pct = 0): FpsChange => ({
  baseline: 100,
  after: 100 + pct,
  change_pct: pct,
  low_pct: low,
  high_pct: high,
  df: low === null ? null : 4,
});

describe("a series' time left", () => {
  it.each([
    [3, 1, 30, 90 + 2 * SETTLE_SECONDS],
    [3, 3, 30, 30],
    [2, 2, 15, 15],
    [3, 4, 30, 0],
  ])("%i runs, from run %i of %i s: %i s", (runs, run, seconds, left) => {
    expect(seriesTimeLeft(runs, run, seconds)).toBe(left);
  });
  it.each([
    [0, "0:00"],
    [65, "1:05"],
    [600, "10:00"],
  ])("%i s reads %s", (s, text) => expect(minutesText(s)).toBe(text));
});

describe("the history grouped by series", () => {
  it("keeps single tests, folds each series where its newest run stands, runs in order", () => {
    const items = historyItems([rec(9, [5, 2]), rec(8), rec(6, [5, 1]), rec(7, [3, 3]), rec(4, [3, 1]), rec(1)]);
    expect(items.map((i) => (i.kind === "test" ? i.record.id : `s${i.id}:${i.runs.map((r) => r.id)}`))).toEqual([
      "s5:6,9",
      8,
      "s3:4,7",
      1,
    ]);
  });
});

describe("the interval as written and drawn", () => {
  it.each([
    [1.44, "+1.4%"],
    [-0.8, "-0.8%"],
    [0.04, "0.0%"],
    [-0.04, "0.0%"],
    [12.25, "+12.3%"],
  ])("%f reads %s", (v, text) => expect(signedPct(v)).toBe(text));

  it("has no ends and no bar with one run on a side", () => {
    expect(intervalEnds(change(null, null, 3))).toBeNull();
    expect(intervalBar(change(null, null, 3))).toBeNull();
    expect(intervalEnds(change(-0.8, 1.4, 0.3))).toEqual(["-0.8%", "+1.4%"]);
  });

  it("puts zero, the threshold and the interval in order on one scale", () => {
    for (const c of [change(-0.8, 1.4, 0.3), change(4.9, 7.3, 6.1), change(-9, -3, -6)]) {
      const bar = intervalBar(c)!;
      const marks = [bar.minusOne, bar.zero, bar.plusOne];
      expect(marks).toEqual([...marks].sort((a, b) => a - b));
      expect(bar.low).toBeLessThanOrEqual(bar.point);
      expect(bar.point).toBeLessThanOrEqual(bar.high);
      for (const v of [...marks, bar.low, bar.high]) expect(v > 0 && v < 1).toBe(true);
    }
  });

  it("places every run's dot inside the scale, in the order of the values", () => {
    const [base, after] = dotPositions([100, 102, 98], [110, 108]);
    const all = [...base, ...after];
    for (const v of all) expect(v > 0 && v < 1).toBe(true);
    expect(base[2]!).toBeLessThan(base[0]!);
    expect(after[1]!).toBeLessThan(after[0]!);
    expect(base[1]!).toBeLessThan(after[1]!);
    expect(dotPositions([100, 100], [100])[0]).toEqual([0.5, 0.5]);
  });
});
