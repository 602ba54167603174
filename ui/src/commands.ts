// The typed contract between the page and the native side: every command's
// arguments and result, and the records they carry, in their JSON shapes. The
// contract test checks the names here against velocis-dev's own table.
import { call, on, type WindowState } from "./bridge";

// Each enumeration once, as its variant names in native order; its type follows from them.
export const PC_CLASSES = ["Low", "Mid", "High"] as const;
export type PcClass = (typeof PC_CLASSES)[number];
export const PRESETS = ["Lite", "Balanced", "Max"] as const;
export type Preset = (typeof PRESETS)[number];
export const TWEAK_CATEGORIES = ["Fps", "Power", "Background", "Privacy", "Visuals", "Network", "Storage"] as const;
export type TweakCategory = (typeof TWEAK_CATEGORIES)[number];
export const RISKS = ["Low", "Medium"] as const;
export type Risk = (typeof RISKS)[number];

/** The catalogue's ids in catalogue order. */
export const TWEAK_IDS = [
  "game_mode",
  "game_dvr_off",
  "mouse_accel_off",
  "multimedia_games",
  "foreground_boost",
  "timer_resolution_global",
  "hags_on",
  "fullscreen_opt_off",
  "mpo_off",
  "power_high",
  "power_throttling_off",
  "background_apps_off",
  "startup_delay_off",
  "error_reporting_off",
  "compat_assistant_off",
  "browser_background_off",
  "ads_id_off",
  "suggestions_off",
  "tailored_experiences_off",
  "web_search_off",
  "telemetry_min",
  "visual_effects_perf",
  "transparency_off",
  "menu_delay_short",
  "network_throttling_off",
  "ntfs_last_access_off",
] as const;
export type TweakId = (typeof TWEAK_IDS)[number];

/** One row of `list_tweaks`. */
export interface TweakStatus {
  id: string;
  category: TweakCategory;
  name_en: string;
  name_ur: string;
  desc_en: string;
  desc_ur: string;
  risk: Risk;
  needs_restart: boolean;
  recommended_for: PcClass[];
  preset: Preset | null;
  applied: boolean;
  applied_at: number | null;
  /** Whether an applied tweak still holds; null when not applied. */
  drift: Drift | null;
  /** Writes under Software\Policies: Windows Settings says it is managed by an organization while applied. */
  policy: boolean;
  /** Writes HKLM or a policy: a Velocis without administrator rights cannot apply or revert it. */
  needs_admin: boolean;
}
export const DRIFTS = ["None", "Changed", "Unreadable"] as const;
export type Drift = (typeof DRIFTS)[number];

/** A Created status with a note: no new point was made, since Velocis made one within the last 10 minutes.
 * A Failed one with no_point: Windows ended without error, but the list holds no new point. */
export type RestoreStatus =
  | { status: "Created"; note?: string }
  | { status: "ProtectionOff" }
  | { status: "Failed"; detail: string; no_point?: true };
export const RESTORE_STATUSES = [
  "Created",
  "ProtectionOff",
  "Failed",
] as const satisfies readonly RestoreStatus["status"][];

export interface ApplyResult {
  restore: RestoreStatus | null;
  applied: string[];
  /** Pairs of tweak id and error text. */
  failed: [string, string][];
}

export interface RestorePoint {
  SequenceNumber: number;
  Description: string;
  /** Local time, yyyy-MM-ddTHH:mm:ss. */
  Created: string;
}

export interface SystemScan {
  cpu: string;
  cores: number;
  threads: number;
  ram_gb: number;
  gpu_name: string;
  vram_gb: number;
  windows: string;
  startup_apps: number;
  process_count: number;
  class: PcClass;
}

export interface LoadSample {
  ram_used_pct: number;
  process_count: number;
  cpu_busy_pct: number;
  startup_apps: number;
}

export interface LoadScore {
  sample: LoadSample;
  score: number;
}

export interface ProcessInfo {
  name: string;
  pid: number;
  ram_mb: number;
  cpu_pct: number;
}

export interface MonitorSample {
  cpu_pct: number;
  ram_used_gb: number;
  ram_total_gb: number;
  gpu_pct: number | null;
  top: ProcessInfo[];
}

export interface BoostConfig {
  enabled: boolean;
  games: string[];
  close_apps: string[];
}

export interface BoostState {
  game_pid: number | null;
  game_name: string | null;
  /** Full paths of the programs closed for the current boost. */
  closed: string[];
  /** How the last boost ended, until the next starts: how many were reopened, and which could not be. */
  reopened: number | null;
  not_reopened: string[] | null;
  /** Read back from Windows while a boost runs; null when it could not be read. */
  priority_class: number | null;
  timer_before_ms: number | null;
  timer_during_ms: number | null;
  /** Whether Windows took the game's exemption from power throttling (EcoQoS). */
  throttling_exempt: boolean | null;
}

/** Each launcher's process names (lower case), which a boost of one of its games leaves running. */
export type LauncherProcesses = Record<string, string[]>;

export type BoostEvent =
  | { type: "Started"; game: string; closed?: number }
  | { type: "Ended"; game: string; reopened?: number; not_reopened?: string[] };

export interface FpsResult {
  avg_fps: number;
  low1_fps: number;
  low01_fps: number;
  frames: number;
  seconds: number;
  /** Milliseconds, in capture order. */
  frame_times: number[];
  /** From every frame: the frame time at percentiles 0, 1, …, 100; absent in older records. */
  percentiles?: number[] | null;
  /** From every frame; absent in older records. */
  stutters?: FpsStutters | null;
}

export interface FpsStutters {
  count: number;
  per_minute: number;
  /** Share of the test's time spent in stutter frames, 0 to 1. */
  time_share: number;
}

/** Where a test stands in a series of runs: the series is named by its first run's id. */
export interface FpsSeries {
  id: number;
  run: number;
}

export interface FpsRecord {
  id: number;
  game: string;
  label: string;
  at: number;
  result: FpsResult;
  /** Absent for a single test. */
  series?: FpsSeries;
}

/** A series to join: null for run 1, which starts one. */
export interface FpsSeriesRun {
  id: number | null;
  run: number;
}

/** A measurement waiting for its second series until Windows restarted. */
export interface FpsPending {
  game: string;
  seconds: number;
  runs: number;
  baseline: number[];
  /** The tweaks the measurement applied. */
  applied: string[];
  /** The tweaks applied already when the baseline ended. */
  applied_before: string[];
}

export type FpsVerdict = "Faster" | "Slower" | "NoDifference" | "TooFewRuns";

/** After against baseline, in percent of the baseline's mean; the 95 % interval needs two runs a side. */
export interface FpsChange {
  baseline: number;
  after: number;
  change_pct: number;
  low_pct: number | null;
  high_pct: number | null;
  df: number | null;
}

export interface FpsSeriesStats {
  ids: number[];
  avg_fps: number[];
  low1_fps: number[];
  low01_fps: number[];
  /** Per run: more than 3 % from the series' median average FPS. */
  outliers: boolean[];
  mean_avg_fps: number;
  sd_avg_fps: number;
  mean_low1_fps: number;
  sd_low1_fps: number;
  mean_low01_fps: number;
  median_avg_fps: number;
  pooled_frames: number;
  pooled_seconds: number;
  pooled_avg_fps: number;
  /** Over every frame of the series; null when a run's frames are not kept. */
  pooled_low1_fps: number | null;
  pooled_low01_fps: number | null;
}

export interface FpsComparison {
  baseline: FpsSeriesStats;
  after: FpsSeriesStats;
  outliers_left_out: boolean;
  avg_fps: FpsChange;
  low1_fps: FpsChange;
  /** Shown, never judged. */
  low01_fps: FpsChange;
  avg_verdict: FpsVerdict;
  low1_verdict: FpsVerdict;
}

/**
 * fps_export's answer: where the CSV was saved, or null when the user cancelled; a host without
 * a save dialog answers the CSV it built for the page to download instead.
 */
export interface FpsExported {
  saved: string | null;
  download?: { name: string; text: string };
}

/** fps_record's answer: the record, and where a damaged history it replaced was kept. */
export interface FpsRecorded extends FpsRecord {
  damaged_kept_as?: string;
}

export type Launcher = "Steam" | "Epic" | "Riot" | "Roblox";

export interface GameInfo {
  name: string;
  exe: string;
  launcher: Launcher;
  install_dir: string;
}

export const CLEANUP_CATEGORIES = [
  "UserTemp",
  "WindowsTemp",
  "ShaderCache",
  "CrashDumps",
  "ErrorReports",
  "BrowserCache",
] as const;
export type CleanupCategory = (typeof CLEANUP_CATEGORIES)[number];

export interface CleanupReport {
  category: CleanupCategory | null;
  files: number;
  bytes: number;
  skipped: number;
  blocked_by: string[];
  /** Targets left alone, each with why (a link in the way, not the desktop user's own, nobody at the desktop). */
  refused: string[];
}

export const STARTUP_SOURCES = ["UserRun", "MachineRun", "MachineRun32", "UserFolder", "MachineFolder"] as const;
export type StartupSource = (typeof STARTUP_SOURCES)[number];
/** Sources whose entries only an administrator may switch. */
export const ADMIN_SOURCES: readonly StartupSource[] = ["MachineRun", "MachineRun32", "MachineFolder"];

export interface StartupItem {
  name: string;
  command: string;
  source: StartupSource;
  enabled: boolean;
  /** A Run value whose data does not fit its type: listed, its command empty. */
  command_unreadable?: true;
}

/** What an entry's program is, from its file's version resource; `exists` false when the file is gone. */
export interface ProgramDetails {
  publisher: string | null;
  description: string | null;
  exists: boolean;
}

/** What update_check finds: an update newer than this program. */
export interface UpdateFound {
  version: string;
  notes: string;
  pub_date: string;
}

/** Reports of an update's download: its start (with the total size when known), each chunk, the end. */
export type UpdateProgress =
  | { event: "Started"; content_length: number | null }
  | { event: "Progress"; chunk_length: number }
  | { event: "Finished" };

export type { WindowState } from "./bridge";

/** Where the native side runs a command: one at a time on the interface thread, or on the worker pool. */
export type Runs = "Main" | "Background";
export const RUNS: readonly Runs[] = ["Main", "Background"];

// What the contract test compares with velocis-dev --contract, as runtime data that the
// types tie down: tsc fails when a declaration's keys and its type's keys differ.
type AllKeys<T> = T extends unknown ? keyof T : never;
type RequiredIn<T> = { [K in keyof T]-?: object extends Pick<T, K> ? never : K }[keyof T];
type OptionalSomewhere<U, All = AllKeys<U>> = U extends unknown ? Exclude<All, RequiredIn<U>> : never;
/** A record's keys (of every variant of a union): "key" when each variant has it, else "optional". */
export type RecordKeys<T> = {
  [K in AllKeys<T>]-?: K extends OptionalSomewhere<T> ? "optional" : "key";
};
type Element<R> = R extends readonly (infer E)[] ? E : R;
type ShapeOf<T> = [T] extends [boolean]
  ? "bool"
  : [T] extends [string]
    ? "string"
    : [T] extends [number]
      ? "number"
      : RecordKeys<T>;
/** An answer or payload: a record's keys (a list's element's, null aside), or what a scalar is. */
export type Shape<R> = [R] extends [null] ? "null" : ShapeOf<NonNullable<Element<NonNullable<R>>>>;
/** Each argument's JSON type as the native table names it; an optional one (absent or null is none) says so. */
export type ArgTable<A> = { [K in keyof A]-?: object extends Pick<A, K> ? { optional: string } : string };

/** A typed call of one native command; it carries what the contract test compares. */
export type Command<P extends unknown[], R> = ((...params: P) => Promise<R>) & {
  readonly command: string;
  readonly runs: Runs;
  readonly args: Record<string, string | { optional: string }>;
  readonly answer: Shape<R>;
};

// F is the call as the page sees it: its parameters and the command's result; A is its argument
// object. A command with parameters must say how they become A; one without sends {}.
function command<F extends (...params: any[]) => unknown, A extends object = Record<never, never>>(
  name: string,
  runs: Runs,
  answer: Shape<ReturnType<F>>,
  ...args: Parameters<F> extends [] ? [] : [ArgTable<A>, (...params: Parameters<F>) => A]
): Command<Parameters<F>, ReturnType<F>> {
  const [table, toArgs] = args.length === 0 ? [{}, () => ({})] : args;
  const run = (...params: Parameters<F>) => call(name, toArgs(...params)) as Promise<ReturnType<F>>;
  return Object.assign(run, { command: name, runs, args: table, answer });
}

const FPS_RECORD: RecordKeys<FpsRecord> = {
  id: "key",
  game: "key",
  label: "key",
  at: "key",
  result: "key",
  series: "optional",
};
const CLEANUP_REPORT: RecordKeys<CleanupReport> = {
  category: "key",
  files: "key",
  bytes: "key",
  skipped: "key",
  blocked_by: "key",
  refused: "key",
};

/** Every command, once: its name, its thread, its answer's keys, its argument object and its result. Screens call these. */
export const api = {
  isAdmin: command<() => boolean>("is_admin", "Main", "bool"),
  systemScan: command<() => SystemScan>("system_scan", "Background", {
    cpu: "key",
    cores: "key",
    threads: "key",
    ram_gb: "key",
    gpu_name: "key",
    vram_gb: "key",
    windows: "key",
    startup_apps: "key",
    process_count: "key",
    class: "key",
  }),
  loadScore: command<() => LoadScore>("load_score", "Background", { sample: "key", score: "key" }),
  listTweaks: command<() => TweakStatus[]>("list_tweaks", "Main", {
    id: "key",
    category: "key",
    name_en: "key",
    name_ur: "key",
    desc_en: "key",
    desc_ur: "key",
    risk: "key",
    needs_restart: "key",
    recommended_for: "key",
    preset: "key",
    applied: "key",
    applied_at: "key",
    drift: "key",
    policy: "key",
    needs_admin: "key",
  }),
  presetIds: command<(preset: Preset) => string[], { preset: Preset }>(
    "preset_ids",
    "Main",
    "string",
    { preset: "Preset" },
    (preset) => ({ preset }),
  ),
  applyTweaks: command<(ids: string[], skipRestore: boolean) => ApplyResult, { ids: string[]; skipRestore: boolean }>(
    "apply_tweaks",
    "Background",
    { restore: "key", applied: "key", failed: "key" },
    { ids: "list of string", skipRestore: "bool" },
    (ids, skipRestore) => ({ ids, skipRestore }),
  ),
  enableProtection: command<() => null>("enable_protection", "Background", "null"),
  revertTweak: command<(id: string) => null, { id: string }>(
    "revert_tweak",
    "Main",
    "null",
    { id: "string" },
    (id) => ({
      id,
    }),
  ),
  /** Writes an applied tweak's values again; its recorded prior stays what revert puts back. */
  reapplyTweak: command<(id: string) => null, { id: string }>(
    "reapply_tweak",
    "Background",
    "null",
    { id: "string" },
    (id) => ({ id }),
  ),
  revertAll: command<() => null>("revert_all", "Main", "null"),
  boostGet: command<() => { config: BoostConfig; state: BoostState; launchers: LauncherProcesses }>(
    "boost_get",
    "Main",
    { config: "key", state: "key", launchers: "key" },
  ),
  boostSet: command<(config: BoostConfig) => null, { config: BoostConfig }>(
    "boost_set",
    "Main",
    "null",
    { config: "BoostConfig" },
    (config) => ({ config }),
  ),
  runningApps: command<() => string[]>("running_apps", "Background", "string"),
  detectGames: command<() => GameInfo[]>("detect_games", "Background", {
    name: "key",
    exe: "key",
    launcher: "key",
    install_dir: "key",
  }),
  cleanupScan: command<(category: CleanupCategory) => CleanupReport, { category: CleanupCategory }>(
    "cleanup_scan",
    "Background",
    CLEANUP_REPORT,
    { category: "CleanupCategory" },
    (category) => ({ category }),
  ),
  cleanupRun: command<(categories: CleanupCategory[]) => CleanupReport[], { categories: CleanupCategory[] }>(
    "cleanup_run",
    "Background",
    CLEANUP_REPORT,
    { categories: "list of CleanupCategory" },
    (categories) => ({ categories }),
  ),
  startupList: command<() => StartupItem[]>("startup_list", "Background", {
    name: "key",
    command: "key",
    source: "key",
    enabled: "key",
    command_unreadable: "optional",
  }),
  startupSet: command<
    (source: StartupSource, name: string, enabled: boolean) => null,
    { source: StartupSource; name: string; enabled: boolean }
  >(
    "startup_set",
    "Main",
    "null",
    { source: "StartupSource", name: "string", enabled: "bool" },
    (source, name, enabled) => ({ source, name, enabled }),
  ),
  programDetails: command<(commands: string[]) => ProgramDetails[], { commands: string[] }>(
    "program_details",
    "Background",
    { publisher: "key", description: "key", exists: "key" },
    { commands: "list of string" },
    (commands) => ({ commands }),
  ),
  monitorSample: command<() => MonitorSample>("monitor_sample", "Background", {
    cpu_pct: "key",
    ram_used_gb: "key",
    ram_total_gb: "key",
    gpu_pct: "key",
    top: "key",
  }),
  fpsRecord: command<
    (game: string, seconds: number, label: string, series?: FpsSeriesRun) => FpsRecorded,
    { game: string; seconds: number; label: string; series?: FpsSeriesRun }
  >(
    "fps_record",
    "Background",
    { ...FPS_RECORD, damaged_kept_as: "optional" },
    { game: "string", seconds: "u32", label: "string", series: { optional: "FpsSeriesRun" } },
    (game, seconds, label, series) => (series ? { game, seconds, label, series } : { game, seconds, label }),
  ),
  fpsHistory: command<() => FpsRecord[]>("fps_history", "Main", FPS_RECORD),
  /** With `series`, the id names a series and every run of it goes. */
  fpsDelete: command<(id: number, series?: boolean) => null, { id: number; series?: boolean }>(
    "fps_delete",
    "Main",
    "null",
    { id: "u64", series: { optional: "bool" } },
    (id, series) => (series ? { id, series } : { id }),
  ),
  fpsCompare: command<
    (baseline: number[], after: number[], leaveOutOutliers: boolean) => FpsComparison,
    { baseline: number[]; after: number[]; leaveOutOutliers?: boolean }
  >(
    "fps_compare",
    "Main",
    {
      baseline: "key",
      after: "key",
      outliers_left_out: "key",
      avg_fps: "key",
      low1_fps: "key",
      low01_fps: "key",
      avg_verdict: "key",
      low1_verdict: "key",
    },
    { baseline: "list of u64", after: "list of u64", leaveOutOutliers: { optional: "bool" } },
    (baseline, after, leaveOutOutliers) => ({ baseline, after, leaveOutOutliers }),
  ),
  fpsPending: command<() => FpsPending | null>("fps_pending", "Main", {
    game: "key",
    seconds: "key",
    runs: "key",
    baseline: "key",
    applied: "key",
    applied_before: "key",
  }),
  fpsPendingSet: command<(pending: FpsPending | null) => null, { pending?: FpsPending | null }>(
    "fps_pending_set",
    "Main",
    "null",
    { pending: { optional: "FpsPending" } },
    (pending) => ({ pending }),
  ),
  restorePoints: command<() => RestorePoint[]>("restore_points", "Background", {
    SequenceNumber: "key",
    Description: "key",
    Created: "key",
  }),
  createRestorePoint: command<() => RestoreStatus>("create_restore_point", "Background", {
    status: "key",
    note: "optional",
    detail: "optional",
    no_point: "optional",
  }),
  openSystemRestore: command<() => null>("open_system_restore", "Main", "null"),
  /** null when Velocis is up to date. */
  updateCheck: command<() => UpdateFound | null>("update_check", "Background", {
    version: "key",
    notes: "key",
    pub_date: "key",
  }),
  /** Checks again, downloads (reporting "update-progress"), verifies and starts the installer. */
  updateInstall: command<() => null>("update_install", "Background", "null"),
  /** Every frame time of a test in the history; null when none is kept (an older test). */
  fpsFrames: command<(id: number) => number[] | null, { id: number }>(
    "fps_frames",
    "Main",
    "number",
    { id: "u64" },
    (id) => ({ id }),
  ),
  /** Those of the names that a running process bears (case ignored), whether or not it may be closed. */
  runningGames: command<(names: string[]) => string[], { names: string[] }>(
    "running_games",
    "Background",
    "string",
    { names: "list of string" },
    (names) => ({ names }),
  ),
  /** Writes a test's CSV where the user chose in the native save dialog. */
  fpsExport: command<(id: number) => FpsExported, { id: number }>(
    "fps_export",
    "Background",
    { saved: "key", download: "optional" },
    { id: "u64" },
    (id) => ({ id }),
  ),
};

/** Every event the native side pushes, with its payload. */
export interface Events {
  "boost-event": BoostEvent;
  "window-state": WindowState;
  "update-progress": UpdateProgress;
  /** The window was asked to close and waits for work that must not be cut short. */
  closing: { waiting_for: "restore_point" };
}

/** Each event's payload keys, for the contract test. */
export const EVENT_PAYLOADS: { [E in keyof Events]: Shape<Events[E]> } = {
  "boost-event": { type: "key", game: "key", closed: "optional", reopened: "optional", not_reopened: "optional" },
  "window-state": { maximized: "key" },
  "update-progress": { event: "key", content_length: "optional", chunk_length: "optional" },
  closing: { waiting_for: "key" },
};

/** Follows a native event until the returned function is called. */
export function listen<E extends keyof Events>(event: E, handler: (payload: Events[E]) => void): () => void {
  return on(event, handler as (payload: unknown) => void);
}
