// Where focus goes when a modal dialog closes, or a busy control gives way: back to the control
// that had it, or the nearest one around where it was.
import { useLayoutEffect, useRef } from "preact/hooks";

/** The control that had focus when a dialog opened (or work began), and the elements it sat in, nearest first. */
export interface Opener {
  element: HTMLElement | null;
  around: HTMLElement[];
}

const TAB_STOPS = "a[href], button, input, select, textarea, summary, [tabindex]";

export function rememberFocus(doc: Document): Opener {
  const at = doc.activeElement as HTMLElement | null;
  const around: HTMLElement[] = [];
  for (let up = at?.parentElement ?? null; up; up = up.parentElement) around.push(up);
  return { element: at === doc.body ? null : at, around };
}

/**
 * Focuses the opener if it can still take focus, else the first tab stop in the nearest
 * element around it that is still in the page; the browser judges what can take focus (a
 * removed, disabled, hidden or inert control cannot). Answers the element focused, if any.
 */
export function returnFocus(opener: Opener, focused: () => Element | null): HTMLElement | null {
  const takes = (el: HTMLElement) => {
    el.focus();
    return focused() === el;
  };
  if (opener.element && takes(opener.element)) return opener.element;
  for (const place of opener.around) {
    if (!place.isConnected) continue;
    for (const el of place.querySelectorAll<HTMLElement>(TAB_STOPS)) if (el.tabIndex >= 0 && takes(el)) return el;
  }
  return null;
}

/**
 * Focus while `held` (a modal dialog shows, a control is busy): the control that had focus when
 * it began gets it back when it ends if focus was lost meanwhile (left on <body>, as when the
 * dialog or the control itself went away, or on a control disabled meanwhile), or the nearest
 * control around it. Focus the user
 * moved elsewhere stays there.
 */
export function useFocusReturn(held: boolean) {
  const opener = useRef<Opener | null>(null);
  // Read while rendering, not in an effect: for a dialog, this render's commit makes the page
  // behind it inert, and the browser then moves focus to <body> in a task of its own, which may
  // come before any effect.
  if (held && !opener.current) opener.current = rememberFocus(document);
  // A layout effect runs once the whole commit is in place (the dialog gone, the page no longer
  // inert) and in the same task, so nothing sees focus on <body> in between. A dialog's own
  // cleanup would run too early: it is unmounted while the page is still inert.
  useLayoutEffect(() => {
    const was = opener.current;
    if (held || !was) return;
    opener.current = null;
    // A control disabled meanwhile keeps focus until the browser's fix-up moves it to <body>.
    const at = document.activeElement as (HTMLElement & { disabled?: boolean }) | null;
    if (at?.disabled === true) at.blur();
    if (document.activeElement === document.body) returnFocus(was, () => document.activeElement);
  }, [held]);
}
