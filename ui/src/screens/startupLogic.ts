// The Startup screen's rules: names as shown, the search, and which entries
// only an administrator may switch.
import { ADMIN_SOURCES, type ProgramDetails, type StartupItem, type StartupSource } from "../commands";

/** A shortcut's name without its ".lnk", in any letter case. */
export function displayName(name: string): string {
  return name.replace(/\.lnk$/i, "");
}

/** Items whose name and command, joined by a space, contain the trimmed search, ignoring case. */
export function visibleItems(items: readonly StartupItem[], search: string): StartupItem[] {
  const q = search.trim().toLowerCase();
  return items.filter((item) => `${item.name} ${item.command}`.toLowerCase().includes(q));
}

/** Entries of machine-wide sources carry "needs admin" and stay locked without administrator rights. */
export function lockedForUser(source: StartupSource, admin: boolean): boolean {
  return !admin && ADMIN_SOURCES.includes(source);
}

/** One entry's identity while it is being switched: its source, then its name. */
export function itemKey(item: Pick<StartupItem, "source" | "name">): string {
  return `${item.source}${item.name}`;
}

/** The list after a successful switch: that entry flipped, the rest as they were. */
export function withSwitched(items: readonly StartupItem[], key: string, enabled: boolean): StartupItem[] {
  return items.map((item) => (itemKey(item) === key ? { ...item, enabled } : item));
}

/**
 * Each entry's program details by its key, from the answer to `program_details` for the list's
 * commands in list order. An answer that does not fit the list (another length) gives none.
 */
export function detailsByKey(
  items: readonly StartupItem[],
  answers: readonly ProgramDetails[],
): Map<string, ProgramDetails> {
  const byKey = new Map<string, ProgramDetails>();
  if (answers.length !== items.length) return byKey;
  items.forEach((item, i) => byKey.set(itemKey(item), answers[i]!));
  return byKey;
}

/** What the program is, as one line: its publisher, then its description when it says more. */
export function programLine(details: ProgramDetails | undefined): string | null {
  if (!details) return null;
  const parts = [details.publisher, details.description].filter((p): p is string => !!p && p.trim() !== "");
  const distinct = parts.filter((p, i) => parts.findIndex((q) => q.toLowerCase() === p.toLowerCase()) === i);
  return distinct.length > 0 ? distinct.join(" · ") : null;
}

/** Marked only when the native side said the file is gone, never while its details are unknown. */
export function programMissing(details: ProgramDetails | undefined): boolean {
  return details !== undefined && !details.exists;
}
