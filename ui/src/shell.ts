// What the shell hands every screen, through context.
import { createContext, type ComponentChild } from "preact";
import { useContext } from "preact/hooks";
import type { ApplyResult, SystemScan, TweakStatus } from "./commands";
import type { LangCode, Table } from "./i18n";
import type { Updates } from "./useUpdates";
import type { ConfirmQuestion } from "./components/ConfirmDialog";

export const PAGES = ["home", "optimize", "boost", "fps", "cleanup", "startup", "safety", "settings"] as const;
export type PageId = (typeof PAGES)[number];

export interface Shell {
  lang: LangCode;
  /** The current language's text table. */
  t: Table;
  /** Locale for dates in the current language. */
  locale: string;
  setLang(code: LangCode): void;
  /** The system scan, or null until it arrives. */
  info: SystemScan | null;
  tweaks: TweakStatus[];
  /** Assumed true until `is_admin` answers, so no limited-mode notice flashes. */
  admin: boolean;
  /** The game being boosted, or null. */
  boosting: string | null;
  refreshTweaks(): Promise<void>;
  /** Applies behind the restore-point dialog; null when cancelled or failed (already toasted). */
  apply(ids: string[]): Promise<ApplyResult | null>;
  toast(message: ComponentChild): void;
  go(page: PageId): void;
  /** The updater, checked once per page load. */
  updates: Updates;
  /** An apply of this run applied a tweak that takes effect only after a restart. */
  restartDue: boolean;
  /** Asks in the page's own modal dialog; true when the user goes ahead. */
  confirm(question: ConfirmQuestion): Promise<boolean>;
}

export const ShellContext = createContext<Shell | null>(null);

export function useShell(): Shell {
  const shell = useContext(ShellContext);
  if (!shell) throw new Error("useShell outside the shell");
  return shell;
}
