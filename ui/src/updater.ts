// Update check and install progress, shared by the banner and Settings.
import type { UpdateProgress } from "./bridge";

/** Download share in whole percent, at most 100; null while the total is unknown. */
export function downloadPercent(total: number | null, received: number): number | null {
  if (total === null || total <= 0) return null;
  return Math.min(100, Math.round((received / total) * 100));
}

/** Follows the download reports and hands out the percentage after each. */
export function progressTracker(onPercent: (percent: number | null) => void): (report: UpdateProgress) => void {
  let total: number | null = null;
  let received = 0;
  return (report) => {
    if (report.event === "Started") total = report.contentLength;
    else if (report.event === "Progress") received += report.chunkLength;
    else if (total !== null) received = total;
    onPercent(downloadPercent(total, received));
  };
}
