// Where focus goes when a modal dialog closes: back to the control that opened it.
import { useLayoutEffect, useRef } from "preact/hooks";

/** The control that had focus when a dialog opened, and the elements it sat in, nearest first. */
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
 * For the owner of a modal dialog, `open` while it shows: focus returns to the control that
 * had it when the dialog opened, once the dialog has closed.
 */
export function useFocusReturn(open: boolean) {
  const opener = useRef<Opener | null>(null);
  // Read while rendering the dialog in, not in an effect: this render's commit makes the page
  // behind it inert, and the browser then moves focus to <body> in a task of its own, which
  // may come before any effect.
  if (open && !opener.current) opener.current = rememberFocus(document);
  // A layout effect runs once the whole commit is in place (the dialog gone, the page no longer
  // inert) and in the same task, so nothing sees focus on <body> in between. A dialog's own
  // cleanup would run too early: it is unmounted while the page is still inert.
  useLayoutEffect(() => {
    const was = opener.current;
    if (open || !was) return;
    opener.current = null;
    returnFocus(was, () => document.activeElement);
  }, [open]);
}
