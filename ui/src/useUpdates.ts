import { useCallback, useMemo, useRef, useState } from "preact/hooks";
import type { UpdateFound } from "./commands";
import { checkOutcome, installFollowingProgress } from "./updater";

export type UpdateState =
  | { phase: "idle" }
  | { phase: "checking" }
  | { phase: "upToDate"; manual: boolean }
  | { phase: "checkFailed"; manual: boolean; reason: string }
  | { phase: "available"; update: UpdateFound }
  | { phase: "installing"; update: UpdateFound; percent: number | null }
  | { phase: "installFailed"; update: UpdateFound };

export interface Updates {
  state: UpdateState;
  /** `manual` marks a check the user asked for, whose outcome Settings reports. */
  check(manual: boolean): void;
  install(): void;
}

/** The updater's state for the page's life: one check at load, more from Settings. */
export function useUpdates(): Updates {
  const [state, setState] = useState<UpdateState>({ phase: "idle" });
  const current = useRef(state);
  current.current = state;

  const check = useCallback((manual: boolean) => {
    setState({ phase: "checking" });
    void checkOutcome(manual).then(setState);
  }, []);

  const install = useCallback(() => {
    const s = current.current;
    if (s.phase !== "available" && s.phase !== "installFailed") return;
    const update = s.update;
    setState({ phase: "installing", update, percent: null });
    installFollowingProgress((percent) => setState({ phase: "installing", update, percent })).catch(() =>
      setState({ phase: "installFailed", update }),
    );
  }, []);

  return useMemo(() => ({ state, check, install }), [state, check, install]);
}
