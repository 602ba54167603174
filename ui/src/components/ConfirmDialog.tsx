import { useLayoutEffect, useRef } from "preact/hooks";
import { CircleQuestionMark } from "lucide-preact";
import { useShell } from "../shell";

export interface ConfirmQuestion {
  title: string;
  text: string;
  /** The button that goes ahead, named for what it does. */
  proceed: string;
}

/**
 * Asks before an action, in the page: the browser's own confirm() box belongs to the unelevated
 * browser and may open behind the elevated window. The shell makes everything behind it inert
 * and returns focus when it closes (useFocusReturn). The button that goes ahead has focus, so
 * Enter proceeds as in the system's box; Escape cancels wherever focus is, Tab cycles inside.
 */
export function ConfirmDialog({ question, onAnswer }: { question: ConfirmQuestion; onAnswer: (yes: boolean) => void }) {
  const { t } = useShell();
  const box = useRef<HTMLDivElement>(null);
  const answer = useRef(onAnswer);
  answer.current = onAnswer;
  // A layout effect: focus and keys are the dialog's from the commit that shows it, with no
  // frame in between for a key to reach the page.
  useLayoutEffect(() => {
    box.current?.querySelector<HTMLButtonElement>("button")?.focus();
    const onKeyDown = (e: KeyboardEvent) => {
      const dialog = box.current;
      if (!dialog) return;
      if (e.key === "Escape") {
        e.preventDefault();
        answer.current(false);
      } else if (e.key === "Tab") {
        const stops = [...dialog.querySelectorAll<HTMLElement>("button")];
        const first = stops[0];
        const last = stops[stops.length - 1];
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
  return (
    // A press on the backdrop would move focus to the body.
    <div class="backdrop" onMouseDown={(e) => e.target === e.currentTarget && e.preventDefault()}>
      <div
        class="dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="confirm-title"
        aria-describedby="confirm-text"
        tabIndex={-1}
        ref={box}
      >
        <h2 id="confirm-title">
          <CircleQuestionMark size={20} aria-hidden="true" />
          {question.title}
        </h2>
        <p id="confirm-text">{question.text}</p>
        <div class="dialog-buttons">
          <button type="button" class="btn btn-danger" onClick={() => onAnswer(true)}>
            {question.proceed}
          </button>
          <button type="button" class="btn btn-ghost" onClick={() => onAnswer(false)}>
            {t.cancel}
          </button>
        </div>
      </div>
    </div>
  );
}
