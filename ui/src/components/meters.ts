// The figures behind the gauge and the sparklines, kept out of the components so they can be tested.

/** The sparkline's drawing size. */
export const SPARK_W = 200;
export const SPARK_H = 36;

/** End colour of the arc's gradient for a value. */
export function gaugeColor(value: number): string {
  if (value >= 70) return "var(--ok)";
  if (value >= 40) return "var(--accent2)";
  return "var(--accent)";
}

/** Points of a history on a 200 × 36 drawing; values above 100 are drawn at the top. */
export function sparkPoints(values: readonly number[]): [number, number][] {
  const n = values.length;
  if (n < 2) return [];
  return values.map((v, i) => [(i * SPARK_W) / (n - 1), SPARK_H - (Math.min(v, 100) / 100) * 34 - 1]);
}
