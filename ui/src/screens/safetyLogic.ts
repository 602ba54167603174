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

/**
 * A restore point's creation time as Windows lists it, local and sortable ("2026-12-01T10:05:09"),
 * in seconds since 1970, so it is shown in the page's language like every other date; null for
 * a text that is not such a time.
 */
export function createdSeconds(created: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/.exec(created);
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  const at = new Date(year, month - 1, day, hour, minute, second);
  // Date rolls a 13th month or a 31st of November over; such a text is not a time.
  const same =
    at.getFullYear() === year &&
    at.getMonth() === month - 1 &&
    at.getDate() === day &&
    at.getHours() === hour &&
    at.getMinutes() === minute &&
    at.getSeconds() === second;
  return same ? at.getTime() / 1000 : null;
}
