import { useRef } from "preact/hooks";
import { ShieldAlert } from "lucide-preact";
import type { RestoreChoice } from "../applyFlow";
import type { RestoreStatus } from "../commands";
import { useShell } from "../shell";
import { useModalKeys } from "./modalKeys";

/**
 * The modal asked when an apply could not create its restore point. The shell makes
 * everything behind it inert and returns focus when it closes (useFocusReturn); Escape
 * cancels wherever focus is, Tab cycles inside, and a click on the backdrop or on the
 * dialog's text keeps focus in the dialog.
 */
export function RestoreDialog({ status, onChoice }: { status: RestoreStatus; onChoice: (c: RestoreChoice) => void }) {
  const { t } = useShell();
  const box = useRef<HTMLDivElement>(null);
  // The detail is a stop too: it can be scrolled and selected by keyboard.
  useModalKeys(box, () => onChoice("cancel"), "button, pre");
  return (
    // A press on the backdrop would move focus to the body.
    <div class="backdrop" onMouseDown={(e) => e.target === e.currentTarget && e.preventDefault()}>
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="restore-title" tabIndex={-1} ref={box}>
        <h2 id="restore-title">
          <ShieldAlert size={20} aria-hidden="true" />
          {t.restoreTitle}
        </h2>
        {status.status === "Failed" ? (
          <>
            <p>{status.no_point ? t.restoreNotMade : t.restoreFailed}</p>
            <pre dir="ltr" tabIndex={0}>
              {status.detail}
            </pre>
          </>
        ) : (
          <p>{t.restoreOff}</p>
        )}
        <p class="muted">{t.restoreExplain}</p>
        <div class="dialog-buttons">
          {status.status === "ProtectionOff" && (
            <button type="button" class="btn btn-primary" onClick={() => onChoice("enable")}>
              {t.enableProtection}
            </button>
          )}
          <button type="button" class="btn" onClick={() => onChoice("continue")}>
            {t.continueWithout}
          </button>
          <button type="button" class="btn btn-ghost" onClick={() => onChoice("cancel")}>
            {t.cancel}
          </button>
        </div>
      </div>
    </div>
  );
}
