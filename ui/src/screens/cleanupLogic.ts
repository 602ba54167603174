// The Cleanup screen's rules: the default selection, the total of the
// selected categories, when the clean button may be pressed, and the totals
// of a clean.
import { CLEANUP_CATEGORIES, type CleanupCategory, type CleanupReport } from "../commands";

export type Reports = Partial<Record<CleanupCategory, CleanupReport>>;
/** The error text of each category whose scan failed. */
export type ScanFailures = Partial<Record<CleanupCategory, string>>;
export type CleanBusy = "scan" | "clean" | null;

/**
 * Cleaning these costs the gamer something (games rebuild shader caches with a stutter, sites load
 * slower until the browser's cache fills again): they carry a note and start unticked.
 */
export const COSTLY: readonly CleanupCategory[] = ["ShaderCache", "BrowserCache"];

export const DEFAULT_SELECTION: readonly CleanupCategory[] = CLEANUP_CATEGORIES.filter((c) => !COSTLY.includes(c));

/** Ticking appends a category to the selection, unticking removes it; the order is the order of ticking. */
export function toggleCategory(selected: readonly CleanupCategory[], category: CleanupCategory): CleanupCategory[] {
  return selected.includes(category) ? selected.filter((c) => c !== category) : [...selected, category];
}

/** Every category has answered: with a report, or with a failure the user can retry. */
export function allAnswered(reports: Reports, failed: ScanFailures = {}): boolean {
  return CLEANUP_CATEGORIES.every((c) => reports[c] !== undefined || failed[c] !== undefined);
}

/**
 * The categories a clean deletes in: the selected ones with a report, in selection order.
 * One whose scan failed is left out, so the clean never frees more than the button says.
 */
export function cleanable(reports: Reports, selected: readonly CleanupCategory[]): CleanupCategory[] {
  return selected.filter((c) => reports[c] !== undefined);
}

/** Bytes of the selected categories' reports that have arrived. */
export function selectedBytes(reports: Reports, selected: readonly CleanupCategory[]): number {
  return selected.reduce((sum, c) => sum + (reports[c]?.bytes ?? 0), 0);
}

export type CleanButton = { text: "cleaning" | "clean" | "scanning"; disabled: boolean };

/** The clean button: its text and whether it can be pressed. */
export function cleanButton(
  reports: Reports,
  selected: readonly CleanupCategory[],
  busy: CleanBusy,
  failed: ScanFailures = {},
): CleanButton {
  const ready = allAnswered(reports, failed);
  return {
    text: busy === "clean" ? "cleaning" : ready ? "clean" : "scanning",
    disabled: !ready || busy !== null || selectedBytes(reports, selected) === 0,
  };
}

export interface CleanTotals {
  bytes: number;
  files: number;
  skipped: number;
}

export function cleanTotals(reports: readonly CleanupReport[]): CleanTotals {
  return reports.reduce(
    (sum, r) => ({ bytes: sum.bytes + r.bytes, files: sum.files + r.files, skipped: sum.skipped + r.skipped }),
    { bytes: 0, files: 0, skipped: 0 },
  );
}
