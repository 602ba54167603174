import type { RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";

/**
 * A modal dialog's focus and keys: its first button has focus, Escape calls `onEscape` wherever
 * focus is, and Tab cycles through `stops` inside the dialog. A layout effect, so focus and keys
 * are the dialog's from the commit that shows it until the one that removes it, with no frame in
 * between for a key to reach the page.
 */
export function useModalKeys(box: RefObject<HTMLElement | null>, onEscape: () => void, stops = "button") {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useLayoutEffect(() => {
    box.current?.querySelector<HTMLButtonElement>("button")?.focus();
    const onKeyDown = (e: KeyboardEvent) => {
      const dialog = box.current;
      if (!dialog) return;
      if (e.key === "Escape") {
        e.preventDefault();
        escape.current();
      } else if (e.key === "Tab") {
        const inOrder = [...dialog.querySelectorAll<HTMLElement>(stops)];
        const first = inOrder[0];
        const last = inOrder[inOrder.length - 1];
        const at = document.activeElement;
        const inside = at instanceof Node && dialog.contains(at) && at !== dialog;
        if (!inside || (e.shiftKey && at === first) || (!e.shiftKey && at === last)) {
          e.preventDefault();
          (e.shiftKey ? last : first)?.focus();
        }
      }
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, []);
}
