import { useCallback, useMemo, useRef, useState } from "preact/hooks";
import type { UpdateFound } from "./commands";
import { errorText } from "./format";

// The updater's code comes with the first check, after the first screen.
const updater = () => import("./updater");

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
    void updater()
      .then((u) => u.checkOutcome(manual))
      .then(setState, (e: unknown) => setState({ phase: "checkFailed", manual, reason: errorText(e) }));
  }, []);

  const install = useCallback(() => {
    const s = current.current;
    if (s.phase !== "available" && s.phase !== "installFailed") return;
    const update = s.update;
    setState({ phase: "installing", update, percent: null });
    updater()
      .then((u) => u.installFollowingProgress((percent) => setState({ phase: "installing", update, percent })))
      .catch(() => setState({ phase: "installFailed", update }));
  }, []);

  return useMemo(() => ({ state, check, install }), [state, check, install]);
}
