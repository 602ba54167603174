// Arrow keys in a radio group (one tab stop, the checked option), as native radio buttons move.

/**
 * The option an arrow key moves the choice to: the next or previous one, wrapping round;
 * left and right follow the reading direction. Null for any other key.
 */
export function radioStep(key: string, index: number, count: number, rtl: boolean): number | null {
  const steps: Record<string, number> = {
    ArrowRight: rtl ? -1 : 1,
    ArrowDown: 1,
    ArrowLeft: rtl ? 1 : -1,
    ArrowUp: -1,
  };
  const step = steps[key];
  if (step === undefined || count === 0) return null;
  return (((index + step) % count) + count) % count;
}

/**
 * A radio group's keydown handler: an arrow key chooses the next option and moves focus to
 * it. The options are the group's `[role=radio]` elements, in the order of `values`.
 */
export function radioKeys<T>(values: readonly T[], current: T, choose: (value: T) => void) {
  return (e: KeyboardEvent) => {
    const next = radioStep(e.key, values.indexOf(current), values.length, document.documentElement.dir === "rtl");
    if (next === null) return;
    e.preventDefault();
    choose(values[next]!);
    (e.currentTarget as HTMLElement).querySelectorAll<HTMLElement>('[role="radio"]')[next]?.focus();
  };
}
