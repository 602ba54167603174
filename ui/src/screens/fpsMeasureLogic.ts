// The rules of "Measure an optimization": the series' length and pace, the history grouped by
// series, and how a comparison is written. The statistics themselves come from fps_compare.
import type { FpsChange, FpsRecord } from "../commands";

export const SERIES_RUNS = [2, 3, 4, 5, 6, 7, 8, 9, 10] as const;
export const DEFAULT_RUNS = 3;
/** Seconds between two runs, for the game and the PC to settle. */
export const SETTLE_SECONDS = 5;

/** Seconds a series still takes from the start of run `run` (counted from 1), pauses included. */
export function seriesTimeLeft(runs: number, run: number, seconds: number): number {
  const left = Math.max(0, runs - run + 1);
  return left * seconds + Math.max(0, left - 1) * SETTLE_SECONDS;
}

/** "1:05" for 65 seconds. */
export function minutesText(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export type HistoryItem = { kind: "test"; record: FpsRecord } | { kind: "series"; id: number; runs: FpsRecord[] };

/**
 * The history as the list shows it: a single test as itself, a series as one item where its
 * newest run stands, its runs in run order.
 */
export function historyItems(history: readonly FpsRecord[]): HistoryItem[] {
  const items: HistoryItem[] = [];
  const series = new Map<number, FpsRecord[]>();
  for (const record of history) {
    if (!record.series) {
      items.push({ kind: "test", record });
      continue;
    }
    let runs = series.get(record.series.id);
    if (!runs) {
      series.set(record.series.id, (runs = []));
      items.push({ kind: "series", id: record.series.id, runs });
    }
    runs.push(record);
  }
  for (const runs of series.values()) runs.sort((a, b) => a.series!.run - b.series!.run);
  return items;
}

/** A percentage with its sign and one decimal: "+1.4%", "-0.8%", "0.0%". */
export function signedPct(value: number): string {
  const rounded = Math.round(value * 10) / 10;
  const text = Math.abs(rounded).toFixed(1);
  return rounded > 0 ? `+${text}%` : rounded < 0 ? `-${text}%` : `${text}%`;
}

/** The interval's two ends as texts, or null when a side had one run. */
export function intervalEnds(change: FpsChange): [string, string] | null {
  if (change.low_pct === null || change.high_pct === null) return null;
  return [signedPct(change.low_pct), signedPct(change.high_pct)];
}

export interface IntervalBar {
  /** Shares of the bar's width, 0 to 1, left to right. */
  low: number;
  high: number;
  zero: number;
  minusOne: number;
  plusOne: number;
  point: number;
}

/** Where the interval, zero and the ±1 % threshold sit on a scale that holds them all. */
export function intervalBar(change: FpsChange): IntervalBar | null {
  if (change.low_pct === null || change.high_pct === null) return null;
  const reach = Math.max(2, Math.abs(change.low_pct), Math.abs(change.high_pct)) * 1.15;
  const at = (pct: number) => (pct + reach) / (2 * reach);
  return {
    low: at(change.low_pct),
    high: at(change.high_pct),
    zero: at(0),
    minusOne: at(-1),
    plusOne: at(1),
    point: at(change.change_pct),
  };
}

/** Each run's dot on one scale for both series: shares of the width, 0 to 1. */
export function dotPositions(baseline: readonly number[], after: readonly number[]): [number[], number[]] {
  const all = [...baseline, ...after].filter(Number.isFinite);
  if (all.length === 0) return [[], []];
  const lo = Math.min(...all);
  const hi = Math.max(...all);
  const pad = Math.max((hi - lo) * 0.1, hi * 0.005, 0.5);
  const at = (v: number) => (v - lo + pad) / (hi - lo + 2 * pad);
  return [baseline.map(at), after.map(at)];
}
