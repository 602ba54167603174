// The Game Boost screen's rules: how typed names become executable names and
// how the boost config changes when the user adds, removes or boosts a game.
import type { BoostConfig, GameInfo, LauncherProcesses } from "../commands";

/**
 * A typed or picked program as an executable name: trimmed, lower case, the
 * part after the last slash or backslash, ".exe" appended when missing.
 * Null when nothing is left.
 */
export function normalizeExe(input: string): string | null {
  const lower = input.trim().toLowerCase();
  const name = lower.slice(Math.max(lower.lastIndexOf("\\"), lower.lastIndexOf("/")) + 1);
  if (name === "") return null;
  return name.endsWith(".exe") ? name : `${name}.exe`;
}

/** Executable names compare without regard to ASCII case, as the native side compares them. */
export function sameExe(a: string, b: string): boolean {
  return asciiLower(a) === asciiLower(b);
}

function asciiLower(s: string): string {
  return s.replace(/[A-Z]/g, (c) => c.toLowerCase());
}

export function hasExe(list: readonly string[], name: string): boolean {
  return list.some((entry) => sameExe(entry, name));
}

/** The list with the name appended, unless it already holds it. */
export function withExe(list: readonly string[], name: string): string[] {
  return hasExe(list, name) ? [...list] : [...list, name];
}

/** The list without any spelling of the name. */
export function withoutExe(list: readonly string[], name: string): string[] {
  return list.filter((entry) => !sameExe(entry, name));
}

/**
 * A game card's button: takes the game out of the boosted games when it is
 * there, else appends it; boosting the first game also switches Game Boost on.
 */
export function toggleCardGame(config: BoostConfig, exe: string): BoostConfig {
  if (hasExe(config.games, exe)) return { ...config, games: withoutExe(config.games, exe) };
  return { ...config, enabled: config.games.length === 0 ? true : config.enabled, games: [...config.games, exe] };
}

/** The boosted games the editor shows: those no detected game's card stands for. */
export function editorGames(games: readonly string[], detected: readonly GameInfo[] | null): string[] {
  const cards = (detected ?? []).map((g) => g.exe);
  return games.filter((g) => !hasExe(cards, g));
}

/** Running programs a drop-down offers: those not already among the items, each once. */
export function pickable(running: readonly string[], items: readonly string[]): string[] {
  const out: string[] = [];
  for (const name of running) if (!hasExe(items, name) && !hasExe(out, name)) out.push(name);
  return out;
}

/** A listed app that is a detected game's launcher, with the names of its detected games. */
export interface LauncherWarning {
  app: string;
  games: string[];
}

/**
 * The close list's apps that belong to the launcher of a detected game: a boost of one of those
 * games leaves them running, which the user should know when listing them.
 */
export function launcherWarnings(
  closeApps: readonly string[],
  launchers: LauncherProcesses,
  detected: readonly GameInfo[] | null,
): LauncherWarning[] {
  const out: LauncherWarning[] = [];
  for (const app of closeApps) {
    const games = (detected ?? [])
      .filter((game) => hasExe(launchers[game.launcher] ?? [], app))
      .map((game) => game.name);
    if (games.length > 0) out.push({ app, games });
  }
  return out;
}

/** The detected games that are boosted, by name: their cards stand for them in the list. */
export function boostedCards(games: readonly string[], detected: readonly GameInfo[] | null): string[] {
  return (detected ?? []).filter((game) => hasExe(games, game.exe)).map((game) => game.name);
}
