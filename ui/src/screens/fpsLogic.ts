// The FPS Test screen's rules: the game choices, which results are shown and
// compared, the change between two results and the frame-time chart.
import type { FpsRecord, GameInfo } from "../commands";
import { hasExe } from "./boostLogic";

export const FPS_LENGTHS = [15, 30, 60] as const;
export type FpsLength = (typeof FPS_LENGTHS)[number];
export const FPS_LABELS = ["before", "after"] as const;
export type FpsLabel = (typeof FPS_LABELS)[number];
/**
 * Whether the game runs now, asked before a countdown. A check that cannot be made lets the test
 * go on: the native side refuses a game that is not running.
 */
export function gameRuns(game: string, runningGames: (names: string[]) => Promise<string[]>): Promise<boolean> {
  return runningGames([game]).then(
    (running) => hasExe(running, game),
    () => true,
  );
}

/** Seconds the user has to switch to the game before recording starts. */
export const COUNTDOWN_SECONDS = 10;

export interface GameChoices {
  /** The boosted games, then the detected games, each once. */
  yours: string[];
  /** Running programs that are not among `yours`. */
  running: string[];
}

export function gameChoices(
  boosted: readonly string[],
  detected: readonly GameInfo[],
  running: readonly string[],
): GameChoices {
  const yours: string[] = [];
  for (const exe of [...boosted, ...detected.map((g) => g.exe)]) if (!hasExe(yours, exe)) yours.push(exe);
  const others: string[] = [];
  for (const exe of running) if (!hasExe(yours, exe) && !hasExe(others, exe)) others.push(exe);
  return { yours, running: others };
}

/** Ticking a record selects it, dropping the earliest ticked one beyond two; ticking it again deselects it. */
export function toggleSelected(selected: readonly number[], id: number): number[] {
  if (selected.includes(id)) return selected.filter((s) => s !== id);
  return [...selected, id].slice(-2);
}

/**
 * The records the result card shows: the selected ones still in the history,
 * oldest first, or else the most recent test. The history lists newest first,
 * so among equal times the later entry is the older one.
 */
export function shownRecords(history: readonly FpsRecord[], selected: readonly number[]): FpsRecord[] {
  const picked = history
    .map((record, index) => ({ record, index }))
    .filter(({ record }) => selected.includes(record.id))
    .sort((a, b) => a.record.at - b.record.at || b.index - a.index)
    .map(({ record }) => record);
  return picked.length > 0 ? picked : history.slice(0, 1);
}

/** The games of the records, each once, in the records' order: more than one cannot be compared. */
export function gamesOf(records: readonly FpsRecord[]): string[] {
  return [...new Set(records.map((r) => r.game.toLowerCase()))].map(
    (lower) => records.find((r) => r.game.toLowerCase() === lower)!.game,
  );
}

/** The change from a baseline as "+10.0%" or "-9.1%"; null when there is no baseline to divide by. */
export function changeText(baseline: number, result: number): string | null {
  if (!(baseline > 0) || !Number.isFinite(result)) return null;
  const pct = ((result - baseline) / baseline) * 100;
  return `${pct >= 0 ? "+" : ""}${pct.toFixed(1)}%`;
}

/** A label's display text: the two known labels translated, any other as stored. */
export function labelText(label: string, texts: Readonly<Record<FpsLabel, string>>): string {
  return (FPS_LABELS as readonly string[]).includes(label) ? texts[label as FpsLabel] : label;
}

/** Share of a phase already gone, 0 to 1. */
export function progressShare(total: number, remaining: number): number {
  if (!(total > 0)) return 0;
  return Math.min(1, Math.max(0, (total - remaining) / total));
}

export const CHART_W = 600;
export const CHART_H = 140;

/** The value at the top of a chart of these series: 1.1 × the largest of all. */
export function chartTop(series: readonly (readonly number[])[]): number {
  return 1.1 * Math.max(0, ...series.flat().filter(Number.isFinite));
}

/**
 * Polyline points for each series on the 600 × 140 chart: points spread over
 * the full width, 0 at the bottom, 1.1 × the largest frame time of all series
 * at the top. A series without frame times gets no points.
 */
export function chartLines(series: readonly (readonly number[])[]): string[] {
  const top = chartTop(series);
  return series.map((times) => {
    if (times.length === 0 || !(top > 0)) return "";
    const step = times.length > 1 ? CHART_W / (times.length - 1) : 0;
    return times.map((ms, i) => `${round2(i * step)},${round2(CHART_H - (ms / top) * CHART_H)}`).join(" ");
  });
}

function round2(n: number): number {
  return Math.round(n * 100) / 100;
}
