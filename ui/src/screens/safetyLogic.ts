// The Safety screen's rules: which changes are listed and in what order, and
// how restore points are shown.
import type { RestorePoint, TweakStatus } from "../commands";

/** Restore points the card lists at most. */
export const POINTS_SHOWN = 6;

/** The applied tweaks, newest first; a tweak without a time counts as applied at 0. */
export function activeChanges(tweaks: readonly TweakStatus[]): TweakStatus[] {
  return tweaks.filter((tw) => tw.applied).sort((a, b) => (b.applied_at ?? 0) - (a.applied_at ?? 0));
}

export function shownPoints(points: readonly RestorePoint[]): RestorePoint[] {
  return points.slice(0, POINTS_SHOWN);
}

/** "2026-12-01T10:00:00" as "2026-12-01 10:00:00". */
export function createdText(created: string): string {
  return created.replace("T", " ");
}
