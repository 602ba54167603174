import { useRef } from "preact/hooks";
import { CircleQuestionMark } from "lucide-preact";
import { useShell } from "../shell";
import { useModalKeys } from "./modalKeys";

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
  useModalKeys(box, () => onAnswer(false));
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
