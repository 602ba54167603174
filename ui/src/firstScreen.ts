// Home's first screen waits for the scan and the chosen preset's ids; they go out first. The scan
// leaves as the page's script starts, before the first render, and the ids (which follow the PC
// class the scan finds) the moment it answers. Calls the first screen does not need wait for
// `afterFirstScreen()`, so they do not take the browser's few connections to the host first.
import { api, type Preset, type SystemScan } from "./commands";

/** The preset Home shows first. */
export const FIRST_PRESET: Preset = "Balanced";

interface Early {
  scan: Promise<SystemScan>;
  /** The scan's answer once it has arrived. */
  scanned: SystemScan | null;
  presets: Promise<string[]> | null;
  settled: Promise<void>;
}

let early: Early | null = null;

/** Sends the scan, then the first preset's ids; once per page, at the latest when first asked. */
export function startFirstScreen(): void {
  if (early) return;
  const scan = api.systemScan();
  scan.then(
    (answer) => {
      early!.scanned = answer;
    },
    () => {},
  );
  const presets = scan.then(() => api.presetIds(FIRST_PRESET));
  // Whoever takes the answer reports its error; one never taken has nothing to report.
  presets.catch(() => {});
  early = {
    scan,
    scanned: null,
    presets,
    settled: presets.then(
      () => {},
      () => {},
    ),
  };
}

/** The page's scan, sent at start. */
export function firstScan(): Promise<SystemScan> {
  startFirstScreen();
  return early!.scan;
}

/** The scan's answer if it has already arrived, so the first render can show it. */
export function scannedYet(): SystemScan | null {
  return early?.scanned ?? null;
}

/**
 * Settles when the scan has answered (either way) or after `ms`, whichever comes first: the
 * first render waits that long for it rather than draw Home twice.
 */
export function scanOrAfter(ms: number): Promise<void> {
  startFirstScreen();
  return Promise.race([
    early!.scan.then(
      () => {},
      () => {},
    ),
    new Promise<void>((resolve) => setTimeout(resolve, ms)),
  ]);
}

/** A preset's ids: the first ask for the first preset takes the answer already on its way. */
export function presetIds(preset: Preset): Promise<string[]> {
  startFirstScreen();
  const sent = early!.presets;
  if (preset !== FIRST_PRESET || !sent) return api.presetIds(preset);
  early!.presets = null;
  return sent;
}

/** Settles once the first screen has its scan and preset ids, or they failed. */
export function afterFirstScreen(): Promise<void> {
  startFirstScreen();
  return early!.settled;
}
