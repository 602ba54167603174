import type { ComponentChild } from "preact";
import { useEffect } from "preact/hooks";

export interface ToastMessage {
  message: ComponentChild;
  /** Changes on every set, so the same text set again restarts the timer. */
  seq: number;
}

const TOAST_MS = 6000;

export function Toast({ toast, onDismiss }: { toast: ToastMessage | null; onDismiss: () => void }) {
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(onDismiss, TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast?.seq]);
  if (!toast) return null;
  return (
    <div class="toast" role="status" aria-live="polite" onClick={onDismiss}>
      {toast.message}
    </div>
  );
}
