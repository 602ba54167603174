// Update check and install progress, shared by the banner and Settings.
import { listening } from "./bridge";
import { api, listen, type UpdateFound, type UpdateProgress } from "./commands";
import { errorText } from "./format";

/** Download share in whole percent, at most 100; null while the total is unknown. */
export function downloadPercent(total: number | null, received: number): number | null {
  if (total === null || total <= 0) return null;
  return Math.min(100, Math.round((received / total) * 100));
}

// A size as the native side sent it: a count of bytes, or null for one it does not know.
const count = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : null);

/** Follows the download reports and hands out the percentage after each. */
export function progressTracker(onPercent: (percent: number | null) => void): (report: UpdateProgress) => void {
  let total: number | null = null;
  let received = 0;
  return (report) => {
    if (report.event === "Started") total = count(report.content_length);
    else if (report.event === "Progress") received += count(report.chunk_length) ?? 0;
    else if (total !== null) received = total;
    onPercent(downloadPercent(total, received));
  };
}

/**
 * Installs the update, following its download reports until "Finished" (the last may arrive
 * after the answer); rejects as the install does, and then follows nothing more.
 */
export async function installFollowingProgress(
  onPercent: (percent: number | null) => void,
  follow: (handler: (report: UpdateProgress) => void) => () => void = (handler) => listen("update-progress", handler),
  install: () => Promise<unknown> = async () => {
    await listening(); // no report may fall before the dev host's stream is open
    return api.updateInstall();
  },
): Promise<void> {
  const track = progressTracker(onPercent);
  const stop = follow((report) => {
    track(report);
    if (report.event === "Finished") stop();
  });
  try {
    await install();
  } catch (e) {
    stop();
    throw e;
  }
}

/** How a check ended, as the page tells it: a failed one with the host's own reason. */
export type CheckOutcome =
  | { phase: "available"; update: UpdateFound }
  | { phase: "upToDate"; manual: boolean }
  | { phase: "checkFailed"; manual: boolean; reason: string };

export function checkOutcome(
  manual: boolean,
  check: () => Promise<UpdateFound | null> = checkForUpdate,
): Promise<CheckOutcome> {
  return check().then(
    (update): CheckOutcome => (update ? { phase: "available", update } : { phase: "upToDate", manual }),
    (e): CheckOutcome => ({ phase: "checkFailed", manual, reason: errorText(e) }),
  );
}

/** The update the native side found, or null when Velocis is up to date; an answer without a version rejects. */
export async function checkForUpdate(
  check: () => Promise<unknown> = () => api.updateCheck(),
): Promise<UpdateFound | null> {
  const found = await check();
  if (found === null) return null;
  if (typeof found !== "object" || typeof (found as { version?: unknown }).version !== "string")
    throw `The native side sent an update without a version: ${JSON.stringify(found).slice(0, 200)}`;
  return found as UpdateFound;
}
