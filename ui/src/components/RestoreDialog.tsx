import { useEffect, useRef } from "preact/hooks";
import { ShieldAlert } from "lucide-preact";
import type { RestoreChoice } from "../applyFlow";
import type { RestoreStatus } from "../commands";
import { useShell } from "../shell";

/** The modal asked when an apply could not create its restore point. Escape cancels; focus stays inside. */
export function RestoreDialog({ status, onChoice }: { status: RestoreStatus; onChoice: (c: RestoreChoice) => void }) {
  const { t } = useShell();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Focus moves into the dialog and returns where it was when the dialog closes.
    const before = document.activeElement as HTMLElement | null;
    box.current?.querySelector<HTMLButtonElement>("button")?.focus();
    return () => before?.focus();
  }, []);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      onChoice("cancel");
    } else if (e.key === "Tab" && box.current) {
      const buttons = [...box.current.querySelectorAll<HTMLElement>("button, pre")];
      const first = buttons[0];
      const last = buttons[buttons.length - 1];
      if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last?.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first?.focus();
      }
    }
  };
  return (
    <div class="backdrop">
      <div
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="restore-title"
        ref={box}
        onKeyDown={onKeyDown}
      >
        <h2 id="restore-title">
          <ShieldAlert size={20} aria-hidden="true" />
          {t.restoreTitle}
        </h2>
        {status.status === "Failed" ? (
          <>
            <p>{t.restoreFailed}</p>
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
