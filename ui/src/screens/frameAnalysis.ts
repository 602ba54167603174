// What the FPS Test screen reads out of a result: the engine's percentile curve and stutters
// (worked out from every frame) and how two curves differ; the CSV export is the engine's too.
// The series is the engine's chart series (`frame_times`): a capture of n frames cut into
// stretches of ⌈n ÷ 240⌉ frames, each point the slowest frame of its stretch, so up to 240 frames
// it is every frame itself.
// Average, 1% and 0.1% low are never worked out here: the page shows the engine's.
import type { FpsRecord, FpsStutters } from "../commands";
import { CHART_H, CHART_W } from "./fpsLogic";

/** Most points the engine's series has. */
export const SERIES_POINTS = 240;

/** Frames behind each point of the series of a capture of `frames` frames. */
export function stretchLength(frames: number): number {
  return Math.max(1, Math.ceil(frames / SERIES_POINTS));
}

/** Whether a record's series is every frame, rather than the slowest of each stretch. */
export function everyFrame(record: FpsRecord): boolean {
  return record.result.frames <= record.result.frame_times.length;
}

/** The engine's stutter rule: a frame is compared with up to this many frames on each side. */
export const STUTTER_SIDE = 5;

/** What the engine worked out from every frame, or null for a record older than that. */
export function frameFigures(record: FpsRecord): { curve: number[]; stutters: FpsStutters } | null {
  const { percentiles, stutters } = record.result;
  return percentiles && percentiles.length > 1 && stutters ? { curve: percentiles, stutters } : null;
}

/** Stutter figures of one or two tests ("17 → 68"), per minute to a tenth and as a percentage of the time. */
export function stutterParts(stutters: readonly FpsStutters[]): { count: string; perMinute: string; share: string } {
  const join = (f: (s: FpsStutters) => string) => stutters.map(f).join(" → ");
  return {
    count: join((s) => String(s.count)),
    perMinute: join((s) => s.per_minute.toFixed(1)),
    share: join((s) => `${(s.time_share * 100).toFixed(1)} %`),
  };
}

export interface Band {
  /** Polygon points on the 600 × 140 chart. */
  points: string;
  /** The result is slower (its frame times higher) than the baseline here. */
  slower: boolean;
}

/**
 * The area between a baseline's and a result's curves (same length, drawn on one scale whose
 * top is `top`), cut where the result turns from slower to faster or back; equal stretches
 * get no band.
 */
export function differenceBands(baseline: readonly number[], result: readonly number[], top: number): Band[] {
  const n = Math.min(baseline.length, result.length);
  if (n < 2 || !(top > 0)) return [];
  const x = (i: number) => round2((i * CHART_W) / (n - 1));
  const y = (ms: number) => round2(CHART_H - (ms / top) * CHART_H);
  const bands: Band[] = [];
  let from = -1;
  let slower = false;
  const close = (to: number) => {
    if (from < 0) return;
    const upper = [];
    const lower = [];
    for (let i = from; i <= to; i++) upper.push(`${x(i)},${y(result[i]!)}`);
    for (let i = to; i >= from; i--) lower.push(`${x(i)},${y(baseline[i]!)}`);
    bands.push({ points: [...upper, ...lower].join(" "), slower });
    from = -1;
  };
  for (let i = 0; i < n - 1; i++) {
    const diff = result[i]! + result[i + 1]! - (baseline[i]! + baseline[i + 1]!);
    if (diff === 0) {
      close(i);
      continue;
    }
    if (from >= 0 && diff > 0 !== slower) close(i);
    if (from < 0) {
      from = i;
      slower = diff > 0;
    }
  }
  close(n - 1);
  return bands;
}

function round2(n: number): number {
  return Math.round(n * 100) / 100;
}
