import { describe, expect, it } from "vitest";
import { dropToast, pushToast, type ToastMessage } from "./toastQueue";

const texts = (queue: ToastMessage[]) => queue.map((toast) => toast.message);

describe("toast queue", () => {
  it("keeps an event that arrives while the shown toast clears", () => {
    // The order that lost "reopened N apps": Started shown, Ended arrives, Started's timer fires.
    let queue = pushToast([], "started", 1);
    queue = pushToast(queue, "reopened 2 apps", 2);
    queue = dropToast(queue, 1);
    expect(texts(queue)).toEqual(["reopened 2 apps"]);
  });

  it("ignores a late dismissal of a toast already gone", () => {
    let queue = dropToast(pushToast([], "first", 1), 1);
    queue = pushToast(queue, "second", 2);
    queue = dropToast(queue, 1);
    expect(texts(queue)).toEqual(["second"]);
  });

  it("shows toasts in the order they came, the same text twice as two", () => {
    let queue: ToastMessage[] = [];
    for (const [seq, text] of [
      [1, "a"],
      [2, "b"],
      [3, "b"],
    ] as const)
      queue = pushToast(queue, text, seq);
    expect(texts(queue)).toEqual(["a", "b", "b"]);
    expect(texts(dropToast(queue, 2))).toEqual(["a", "b"]);
  });
});
