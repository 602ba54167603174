// The maximise button shows what the window says of itself, never its own guess: Win+↑, a
// snap or a double-click on the bar change the window without the button knowing.
import { readWindowState } from "../bridge";
import type { WindowState } from "../commands";

export interface WindowStateSource {
  /** The window's state now. */
  state(): Promise<WindowState>;
  /** Every "window-state" event; returns the function that stops listening. */
  listen(handler: (payload: unknown) => void): () => void;
}

/**
 * Calls `onState` with the window's answer at start and with every event after; an event that
 * arrives before the answer wins over it. Returns the function that stops following.
 */
export function followWindowState(source: WindowStateSource, onState: (maximized: boolean) => void): () => void {
  let following = true;
  let heard = false;
  const stop = source.listen((payload) => {
    heard = true;
    if (following) onState(readWindowState(payload).maximized);
  });
  source.state().then(
    (state) => {
      if (following && !heard) onState(state.maximized);
    },
    () => {}, // no answer: the events still tell
  );
  return () => {
    following = false;
    stop();
  };
}
