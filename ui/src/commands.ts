// The typed contract between the page and the native side: every command's
// arguments and result, and the records they carry, in their JSON shapes.
import { invoke } from "./bridge";

export type PcClass = "Low" | "Mid" | "High";
export type Preset = "Lite" | "Balanced" | "Max";
export type TweakCategory = "Fps" | "Power" | "Background" | "Privacy" | "Visuals" | "Network" | "Storage";
export type Risk = "Low" | "Medium";

export const PC_CLASSES: readonly PcClass[] = ["Low", "Mid", "High"];
export const PRESETS: readonly Preset[] = ["Lite", "Balanced", "Max"];
export const TWEAK_CATEGORIES: readonly TweakCategory[] = [
  "Fps", "Power", "Background", "Privacy", "Visuals", "Network", "Storage",
];

/** The catalogue's ids in catalogue order. */
export const TWEAK_IDS = [
  "game_mode", "game_dvr_off", "mouse_accel_off", "multimedia_games", "foreground_boost",
  "timer_resolution_global", "hags_on", "fullscreen_opt_off", "mpo_off", "power_high",
  "power_throttling_off", "background_apps_off", "startup_delay_off", "error_reporting_off",
  "compat_assistant_off", "browser_background_off", "ads_id_off", "suggestions_off",
  "tailored_experiences_off", "web_search_off", "telemetry_min", "visual_effects_perf",
  "transparency_off", "menu_delay_short", "network_throttling_off", "ntfs_last_access_off",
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
}

export type RestoreStatus =
  | { status: "Created" }
  | { status: "ProtectionOff" }
  | { status: "Failed"; detail: string };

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
}

export type BoostEvent =
  | { type: "Started"; game: string; closed?: number }
  | { type: "Ended"; game: string; reopened?: number };

export interface FpsResult {
  avg_fps: number;
  low1_fps: number;
  low01_fps: number;
  frames: number;
  seconds: number;
  /** Milliseconds, in capture order. */
  frame_times: number[];
}

export interface FpsRecord {
  id: number;
  game: string;
  label: string;
  at: number;
  result: FpsResult;
}

export type Launcher = "Steam" | "Epic" | "Riot" | "Roblox";

export interface GameInfo {
  name: string;
  exe: string;
  launcher: Launcher;
  install_dir: string;
}

export type CleanupCategory =
  | "UserTemp" | "WindowsTemp" | "ShaderCache" | "CrashDumps" | "ErrorReports" | "BrowserCache";
export const CLEANUP_CATEGORIES: readonly CleanupCategory[] = [
  "UserTemp", "WindowsTemp", "ShaderCache", "CrashDumps", "ErrorReports", "BrowserCache",
];

export interface CleanupReport {
  category: CleanupCategory | null;
  files: number;
  bytes: number;
  skipped: number;
  blocked_by: string[];
}

export type StartupSource = "UserRun" | "MachineRun" | "MachineRun32" | "UserFolder" | "MachineFolder";
export const STARTUP_SOURCES: readonly StartupSource[] = [
  "UserRun", "MachineRun", "MachineRun32", "UserFolder", "MachineFolder",
];
/** Sources whose entries only an administrator may switch. */
export const ADMIN_SOURCES: readonly StartupSource[] = ["MachineRun", "MachineRun32", "MachineFolder"];

export interface StartupItem {
  name: string;
  command: string;
  source: StartupSource;
  enabled: boolean;
}

/** What an entry's program is, from its file's version resource; `exists` false when the file is gone. */
export interface ProgramDetails {
  publisher: string | null;
  description: string | null;
  exists: boolean;
}

/** What the window says of itself: pushed when it is maximised or restored, and asked at start. */
export interface WindowState {
  maximized: boolean;
}

type None = Record<string, never>;

/** Every command: its argument object and its result. */
export interface Commands {
  is_admin: { args: None; result: boolean };
  system_scan: { args: None; result: SystemScan };
  load_score: { args: None; result: LoadScore };
  list_tweaks: { args: None; result: TweakStatus[] };
  preset_ids: { args: { preset: Preset }; result: string[] };
  apply_tweaks: { args: { ids: string[]; skipRestore: boolean }; result: ApplyResult };
  enable_protection: { args: None; result: null };
  revert_tweak: { args: { id: string }; result: null };
  revert_all: { args: None; result: null };
  boost_get: { args: None; result: { config: BoostConfig; state: BoostState } };
  boost_set: { args: { config: BoostConfig }; result: null };
  running_apps: { args: None; result: string[] };
  detect_games: { args: None; result: GameInfo[] };
  cleanup_scan: { args: { category: CleanupCategory }; result: CleanupReport };
  cleanup_run: { args: { categories: CleanupCategory[] }; result: CleanupReport[] };
  startup_list: { args: None; result: StartupItem[] };
  startup_set: { args: { source: StartupSource; name: string; enabled: boolean }; result: null };
  program_details: { args: { commands: string[] }; result: ProgramDetails[] };
  monitor_sample: { args: None; result: MonitorSample };
  fps_record: { args: { game: string; seconds: number; label: string }; result: FpsRecord };
  fps_history: { args: None; result: FpsRecord[] };
  fps_delete: { args: { id: number }; result: null };
  restore_points: { args: None; result: RestorePoint[] };
  create_restore_point: { args: None; result: RestoreStatus };
  open_system_restore: { args: None; result: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandResult<K extends CommandName> = Commands[K]["result"];

export interface Events {
  "boost-event": BoostEvent;
  "window-state": WindowState;
}

const none = {};

/** Typed wrappers; screens call these and never name a command themselves. */
export const api = {
  isAdmin: () => invoke("is_admin", none),
  systemScan: () => invoke("system_scan", none),
  loadScore: () => invoke("load_score", none),
  listTweaks: () => invoke("list_tweaks", none),
  presetIds: (preset: Preset) => invoke("preset_ids", { preset }),
  applyTweaks: (ids: string[], skipRestore: boolean) => invoke("apply_tweaks", { ids, skipRestore }),
  enableProtection: () => invoke("enable_protection", none),
  revertTweak: (id: string) => invoke("revert_tweak", { id }),
  revertAll: () => invoke("revert_all", none),
  boostGet: () => invoke("boost_get", none),
  boostSet: (config: BoostConfig) => invoke("boost_set", { config }),
  runningApps: () => invoke("running_apps", none),
  detectGames: () => invoke("detect_games", none),
  cleanupScan: (category: CleanupCategory) => invoke("cleanup_scan", { category }),
  cleanupRun: (categories: CleanupCategory[]) => invoke("cleanup_run", { categories }),
  startupList: () => invoke("startup_list", none),
  startupSet: (source: StartupSource, name: string, enabled: boolean) =>
    invoke("startup_set", { source, name, enabled }),
  programDetails: (commands: string[]) => invoke("program_details", { commands }),
  monitorSample: () => invoke("monitor_sample", none),
  fpsRecord: (game: string, seconds: number, label: string) => invoke("fps_record", { game, seconds, label }),
  fpsHistory: () => invoke("fps_history", none),
  fpsDelete: (id: number) => invoke("fps_delete", { id }),
  restorePoints: () => invoke("restore_points", none),
  createRestorePoint: () => invoke("create_restore_point", none),
  openSystemRestore: () => invoke("open_system_restore", none),
};
