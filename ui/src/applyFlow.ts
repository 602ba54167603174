// Applying tweaks behind the restore-point dialog.
import type { ApplyResult, RestoreStatus, TweakStatus } from "./commands";
import { errorText } from "./format";

export type RestoreChoice = "cancel" | "continue" | "enable";

export interface ApplyDeps {
  applyTweaks(ids: string[], skipRestore: boolean): Promise<ApplyResult>;
  enableProtection(): Promise<unknown>;
  /** Shows the dialog for a restore step that did not create a point; resolves to the user's choice. */
  askRestore(status: RestoreStatus): Promise<RestoreChoice>;
  getSkipRestore(): boolean;
  /** "Continue without" holds for the rest of the page's life. */
  setSkipRestore(): void;
  toast(message: string): void;
  refreshTweaks(): Promise<void>;
}

/** Resolves to the last apply result, or null when the user cancelled or a command failed. */
export async function applyWithRestoreDialog(ids: string[], deps: ApplyDeps): Promise<ApplyResult | null> {
  try {
    let result = await deps.applyTweaks(ids, deps.getSkipRestore());
    while (result.restore && result.restore.status !== "Created") {
      const choice = await deps.askRestore(result.restore);
      if (choice === "cancel") return null;
      if (choice === "continue") {
        deps.setSkipRestore();
      } else {
        await deps.enableProtection();
      }
      result = await deps.applyTweaks(ids, deps.getSkipRestore());
    }
    return result;
  } catch (e) {
    deps.toast(errorText(e));
    return null;
  } finally {
    await deps.refreshTweaks();
  }
}

/**
 * Whether an apply made a restart due: one of the tweaks it newly applied needs one. `before` is
 * the list as it stood before the apply; its answer's `applied` also names those applied earlier.
 */
export function restartDue(before: readonly TweakStatus[], result: ApplyResult): boolean {
  const byId = new Map(before.map((tw) => [tw.id, tw]));
  return result.applied.some((id) => {
    const tw = byId.get(id);
    return tw !== undefined && !tw.applied && tw.needs_restart;
  });
}
