// The FPS charts' axes and the readout of the point under the pointer or the keyboard: which
// ticks an axis gets, which point a position stands for, and what that point's readout says.
// A chart spreads each series' points evenly over its width (fpsLogic's chartLines), so a
// position is a share of the width, 0 at the start and 1 at the end, whatever the page's
// direction: the charts run left to right in every language.
import type { FpsResult } from "../commands";
import { formatNumber } from "../format";
import { stretchLength } from "./frameAnalysis";

/** The step nearest `count` intervals over `span`: 1, 2 or 5 × 10^n; 0 for an empty span. */
export function niceStep(span: number, count: number): number {
  if (!(span > 0) || !Number.isFinite(span) || !(count > 0)) return 0;
  const raw = span / count;
  const magnitude = 10 ** Math.floor(Math.log10(raw));
  const norm = raw / magnitude;
  return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * magnitude;
}

/** Ticks from 0 up to `top` on a nice step (about `count` intervals); only 0 for an empty axis. */
export function niceTicks(top: number, count: number): number[] {
  const step = niceStep(top, count);
  if (step === 0) return [0];
  const ticks: number[] = [];
  // toPrecision drops the float dust of i × step (0.30000000000000004).
  for (let i = 0; i * step <= top * (1 + 1e-9); i++) ticks.push(Number((i * step).toPrecision(12)));
  return ticks;
}

/** Decimals the ticks' labels need: none for whole steps, one for 0.5 or 0.2, two for 0.05. */
export function tickDigits(ticks: readonly number[]): number {
  const step = ticks.length > 1 ? ticks[1]! - ticks[0]! : 1;
  return Math.min(6, Math.max(0, -Math.floor(Math.log10(step) + 1e-9)));
}

/** The ticks' labels in the page's number format. */
export function tickLabels(ticks: readonly number[], locale: string): string[] {
  const digits = tickDigits(ticks);
  return ticks.map((v) => formatNumber(v, locale, digits));
}

/** The share of the width at `x` on a chart starting at `left`, clamped to 0…1. */
export function pointerShare(x: number, left: number, width: number): number {
  if (!(width > 0)) return 0;
  return Math.min(1, Math.max(0, (x - left) / width));
}

/** The point of a series of `n` points nearest a share of the width; -1 when it has none. */
export function pointIndex(share: number, n: number): number {
  if (n <= 0) return -1;
  return Math.round(Math.min(1, Math.max(0, share)) * (n - 1));
}

/** The share of the width of point `index` of `n`. */
export function pointShare(index: number, n: number): number {
  return n > 1 ? Math.min(1, Math.max(0, index / (n - 1))) : 0;
}

/**
 * Where a key moves the readout over a series of `n` points: the arrows one point (right is
 * later in every language, as the chart runs left to right), Page Up/Down a tenth of the
 * points, Home and End the ends; null for any other key.
 */
export function keyIndex(key: string, index: number, n: number): number | null {
  if (n <= 0) return null;
  const page = Math.max(1, Math.round(n / 10));
  const moved: Record<string, number> = {
    ArrowRight: index + 1,
    ArrowUp: index + 1,
    ArrowLeft: index - 1,
    ArrowDown: index - 1,
    PageUp: index + page,
    PageDown: index - page,
    Home: 0,
    End: n - 1,
  };
  const to = moved[key];
  return to === undefined ? null : Math.min(n - 1, Math.max(0, to));
}

/** A readout: which text of the page it fills and with what, each value already formatted. */
export interface Readout {
  text: "chartFrame" | "chartStretch" | "chartPercentile";
  values: Record<string, string>;
}

/** A frame time with its rate: "8.1" ms and "123" FPS ("–" for a time of 0, which has none). */
function timeAndRate(ms: number, locale: string): { ms: string; fps: string } {
  return { ms: formatNumber(ms, locale, 1), fps: ms > 0 ? formatNumber(1000 / ms, locale, 0) : "–" };
}

/**
 * The readout of point `index` of a test's chart series. A point that is one frame reads at that
 * frame's time into the test; one that is the slowest of a stretch says so, with the stretch's
 * span and its number of frames. Times into the test count frames as evenly spread over its
 * length, as the chart draws them.
 */
export function frameReadout(result: FpsResult, index: number, locale: string): Readout | null {
  const times = result.frame_times;
  const ms = times[index];
  if (ms === undefined) return null;
  const frames = Math.max(result.frames, times.length);
  const k = stretchLength(frames);
  const at = (frame: number) => formatNumber((frame / frames) * result.seconds, locale, 1);
  if (k === 1) return { text: "chartFrame", values: { time: at(index), ...timeAndRate(ms, locale) } };
  const first = index * k;
  const end = Math.min(first + k, frames);
  return {
    text: "chartStretch",
    values: { from: at(first), to: at(end), count: formatNumber(end - first, locale, 0), ...timeAndRate(ms, locale) },
  };
}

/** The readout of point `index` of a percentile curve (101 points: percentile = index). */
export function percentileReadout(curve: readonly number[], index: number, locale: string): Readout | null {
  const ms = curve[index];
  if (ms === undefined) return null;
  const p = curve.length > 1 ? (index * 100) / (curve.length - 1) : 0;
  return { text: "chartPercentile", values: { p: formatNumber(p, locale, 0), ...timeAndRate(ms, locale) } };
}
