// The toasts waiting to be shown, first shown first: every event reaches the user, and a toast
// that clears removes itself only, never one that arrived meanwhile.
import type { ComponentChild } from "preact";

export interface ToastMessage {
  message: ComponentChild;
  /** Unique for the page's life, so a late dismissal can never match a newer toast. */
  seq: number;
}

export function pushToast(queue: readonly ToastMessage[], message: ComponentChild, seq: number): ToastMessage[] {
  return [...queue, { message, seq }];
}

export function dropToast(queue: readonly ToastMessage[], seq: number): ToastMessage[] {
  return queue.filter((toast) => toast.seq !== seq);
}
