import { useEffect } from "preact/hooks";
import type { ToastMessage } from "./toastQueue";

export type { ToastMessage } from "./toastQueue";

const TOAST_MS = 6000;

/** The first toast of the queue; it dismisses itself by its own number. */
export function Toast({ toast, onDismiss }: { toast: ToastMessage | null; onDismiss: (seq: number) => void }) {
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => onDismiss(toast.seq), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast?.seq]);
  if (!toast) return null;
  return (
    <div class="toast" role="status" aria-live="polite" onClick={() => onDismiss(toast.seq)}>
      {toast.message}
    </div>
  );
}
