import { useEffect, useRef, useState } from "preact/hooks";
import { errorText } from "./format";

/** True while the component is shown; answers that arrive after it left are dropped. */
export function useAlive() {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

export interface Loader<P extends unknown[], T> {
  /** Asks again; resolves to the answer, or null when it failed or was dropped. */
  load(...params: P): Promise<T | null>;
  /** Drops every answer still to come. */
  stop(): void;
}

/**
 * Asks the native side and reports the answer, or the error's text. Only the latest load
 * reports: an answer overtaken by a later load, or arriving after `stop`, is dropped.
 */
export function latestOnly<P extends unknown[], T>(
  ask: (...params: P) => Promise<T>,
  report: { value(value: T): void; error(text: string): void },
): Loader<P, T> {
  let latest = 0;
  let stopped = false;
  return {
    async load(...params) {
      const mine = ++latest;
      const current = () => !stopped && mine === latest;
      try {
        const value = await ask(...params);
        if (!current()) return null;
        report.value(value);
        return value;
      } catch (e) {
        if (current()) report.error(errorText(e));
        return null;
      }
    },
    stop() {
      stopped = true;
    },
  };
}

export interface Load<P extends unknown[], T> {
  /** The last answer, null until one came; a failed load keeps the one before. */
  value: T | null;
  /** The last load's error text, null once a load succeeds. */
  error: string | null;
  load(...params: P): Promise<T | null>;
  /** Changes the value shown, as the page's own edits do. */
  set(update: T | null | ((value: T | null) => T | null)): void;
}

/**
 * The load/guard/error pattern of a screen: `ask` runs when `load` is called (see latestOnly).
 * `onError` also hears each reported error, for a screen that toasts it or shows it with others.
 */
export function useLoad<P extends unknown[], T>(
  ask: (...params: P) => Promise<T>,
  onError?: (text: string) => void,
): Load<P, T> {
  const [value, setValue] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const asking = useRef({ ask, onError });
  asking.current = { ask, onError };
  const loader = useRef<Loader<P, T> | null>(null);
  loader.current ??= latestOnly((...params: P) => asking.current.ask(...params), {
    value(answer) {
      setValue(() => answer);
      setError(null);
    },
    error(text) {
      setError(text);
      asking.current.onError?.(text);
    },
  });
  useEffect(() => () => loader.current?.stop(), []);
  return { value, error, load: loader.current.load, set: setValue };
}

/** What pollWhileShown reads of the page: `document`, or a stand-in in tests. */
export interface Visibility {
  readonly visibilityState: DocumentVisibilityState;
  addEventListener(type: "visibilitychange", listener: () => void): void;
  removeEventListener(type: "visibilitychange", listener: () => void): void;
}

/**
 * Runs each task only once the one before it has settled. Two saves sent at once travel on two
 * connections and may arrive in either order, so the older could land last and undo the newer.
 */
export function oneAtATime(): <T>(task: () => Promise<T>) => Promise<T> {
  let last: Promise<unknown> = Promise.resolve();
  return <T>(task: () => Promise<T>) => {
    const run = last.then(task, task);
    last = run.catch(() => {});
    return run;
  };
}

/**
 * Calls `poll` at once and every `ms` while the page is shown; nothing while it is hidden (the
 * window minimised), and at once again when it is shown. Answers the function that stops it.
 */
export function pollWhileShown(poll: () => void, ms: number, page: Visibility = document): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const follow = () => {
    clearInterval(timer);
    timer = undefined;
    if (page.visibilityState === "hidden") return;
    poll();
    timer = setInterval(poll, ms);
  };
  follow();
  page.addEventListener("visibilitychange", follow);
  return () => {
    clearInterval(timer);
    page.removeEventListener("visibilitychange", follow);
  };
}

/** pollWhileShown while the component is shown and `enabled`; `poll` may change between renders. */
export function usePoll(poll: () => void, ms: number, enabled = true) {
  const latest = useRef(poll);
  latest.current = poll;
  useEffect(() => (enabled ? pollWhileShown(() => latest.current(), ms) : undefined), [enabled, ms]);
}
