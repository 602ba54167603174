// The English table's first part: the texts of the shell and Home, in the first script. The rest
// is enScreens.ts, fetched with the first screen after Home. The two, in this order, are the model
// every other language's table follows: its keys, their order and its templates' placeholders.
import type { enScreens } from "./enScreens";

export const en = {
  appName: "Velocis",
  tagline: "Safe game optimizer",
  revertAll: "Revert all",
  revertAllTitle: "Revert every change?",
  revertAllConfirm: "Undo every change Velocis made? Your PC goes back to exactly how it was.",
  reverted: "All changes reverted.",
  notAdmin:
    "Not running as administrator: system-wide tweaks, FPS Test and restore points will fail. Restart Velocis as admin.",
  restartAsAdmin: "Restart as administrator",
  restartAsAdminDeclined: "Windows' prompt was declined: Velocis keeps running in Limited mode.",
  restartAsAdminFailed: "Could not restart as administrator:",
  closingAfterRestorePoint: "Creating a restore point. Velocis closes as soon as Windows has finished it.",
  adminOk: "Administrator",
  adminNo: "Limited mode",
  cancel: "Cancel",
  close: "Close",
  retry: "Try again",
  add: "Add",
  none: "None yet",
  minimize: "Minimize",
  maximize: "Maximize",
  skipToContent: "Skip to content",
  nav: {
    home: "Home",
    optimize: "Optimize",
    boost: "Game Boost",
    fps: "FPS Test",
    cleanup: "Cleanup",
    startup: "Startup",
    safety: "Safety",
    settings: "Settings",
  },
  homeTitle: "Your PC at a glance",
  homeSub: "Everything Velocis changes is saved and can be undone with one click.",
  scanning: "Scanning your PC…",
  pcClass: "PC class",
  classes: { Low: "Low-end", Mid: "Mid-range", High: "High-end" },
  cpu: "CPU",
  ram: "RAM",
  gpu: "GPU",
  windows: "Windows",
  loadScore: "Load score",
  loadScoreNote: "How free your PC is for a game, 0-100. Not an FPS number.",
  measuring: "Measuring…",
  measureAgain: "Measure again",
  before: "Before",
  after: "After",
  live: "Live",
  gpuNa: "n/a",
  topApps: "Using the most memory",
  quickOptimize: "One-click optimize",
  presets: { Lite: "Lite", Balanced: "Balanced", Max: "Max" },
  presetDesc: {
    Lite: "Only the safest tweaks.",
    Balanced: "Recommended. The best gains for your PC with low risk.",
    Max: "Everything that can help, including medium-risk tweaks.",
  },
  optimize: "Optimize now",
  optimizing: "Optimizing…",
  willApply: "{count} tweaks will be applied",
  willApplyRestart: "{count} tweaks will be applied, {restart} of them need a restart",
  willApplyAdmin: "{admin} of them need administrator rights and cannot be applied in Limited mode",
  allApplied: "Everything in this preset is already applied.",
  appliedCount: "{count} tweaks applied.",
  failedCount: "{count} failed:",
  restartNeeded: "Restart your PC so every change takes effect.",
  statApplied: "Tweaks active",
  statChanged: "{count} changed since applied",
  statLastFps: "Last FPS test",
  search: "Search tweaks…",
  all: "All",
  enableProtection: "Enable protection",
  boostDisabled: "Game Boost is off",
  boostActive: "Boosting {game} right now",
  boostWaiting: "Game Boost is on, waiting for a game",
  boostStarted: "{game} started: boosted, closed {closed} apps.",
  boostEnded: "{game} closed: reopened {reopened} apps.",
  boostNotReopened: "Couldn't reopen {apps}. Start them yourself if you need them.",
  fpsHistory: "Results",
  language: "Language",
  checking: "Checking…",
  upToDate: "Velocis is up to date.",
} as const;

type Widen<T> = T extends string
  ? string
  : T extends readonly [string, string]
    ? readonly [string, string]
    : T extends readonly string[]
      ? readonly string[]
      : { readonly [K in keyof T]: Widen<T[K]> };

/** The shape every language's table has. */
export type Table = Widen<typeof en & typeof enScreens>;
