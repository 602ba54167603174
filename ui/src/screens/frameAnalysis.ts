// What the FPS Test screen reads out of a result: the engine's percentile curve and stutters
// (worked out from every frame), how two curves differ, and a test as CSV. The series is the engine's
// chart series (`frame_times`): a capture of n frames cut into stretches of ⌈n ÷ 240⌉ frames,
// each point the slowest frame of its stretch, so up to 240 frames it is every frame itself.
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

/**
 * A test as CSV: its figures first ("figure,value" lines, then a blank line), then one line per
 * frame time in milliseconds as the engine sent it, with the frames it stands for (first and last
 * index, counted from 0). With every frame of the test (`frames`), first and last are that frame;
 * without (an older test), the lines are the chart's series, each point the slowest of its stretch.
 */
export function csvText(record: FpsRecord, frames: readonly number[] | null = null): string {
  const r = record.result;
  const figures: [string, string | number][] = [
    ["game", quoted(record.game)],
    ["label", quoted(record.label)],
    ["end_utc", new Date(record.at * 1000).toISOString()],
    ["frames", r.frames],
    ["seconds", r.seconds],
    ["avg_fps", r.avg_fps],
    ["low1_fps", r.low1_fps],
    ["low01_fps", r.low01_fps],
  ];
  if (r.stutters)
    figures.push(
      ["stutters", r.stutters.count],
      ["stutters_per_minute", r.stutters.per_minute],
      ["stutter_time_share", r.stutters.time_share],
    );
  const lines = ["figure,value", ...figures.map(([name, value]) => `${name},${value}`), ""];
  lines.push("first_frame,last_frame,frame_time_ms");
  if (frames) {
    frames.forEach((ms, i) => lines.push(`${i},${i},${ms}`));
  } else {
    const times = r.frame_times;
    const count = Math.max(r.frames, times.length);
    const k = stretchLength(count);
    times.forEach((ms, i) => {
      const first = i * k;
      lines.push(`${first},${Math.min(first + k, count) - 1},${ms}`);
    });
  }
  return lines.join("\r\n") + "\r\n";
}

/** A text field, quoted, so that a comma or quote in a name cannot shift the columns. */
function quoted(text: string): string {
  return `"${text.replaceAll('"', '""')}"`;
}

/** "velocis-fps-cs2-20261216-074500.csv": the game without ".exe" and the test's end in UTC. */
export function csvFileName(record: FpsRecord): string {
  const game = record.game.replace(/\.exe$/i, "").replace(/[^A-Za-z0-9_-]+/g, "_") || "game";
  const at = new Date(record.at * 1000).toISOString();
  const stamp = `${at.slice(0, 10).replaceAll("-", "")}-${at.slice(11, 19).replaceAll(":", "")}`;
  return `velocis-fps-${game}-${stamp}.csv`;
}

function round2(n: number): number {
  return Math.round(n * 100) / 100;
}
