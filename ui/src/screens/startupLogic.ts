// The Startup screen's rules: names as shown, the search, and which entries
// only an administrator may switch.
import { ADMIN_SOURCES, type StartupItem, type StartupSource } from "../commands";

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
