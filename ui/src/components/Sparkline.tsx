const W = 200;
const H = 36;

/** Points of a history on a 200 × 36 drawing; values above 100 are drawn at the top. */
export function sparkPoints(values: readonly number[]): [number, number][] {
  const n = values.length;
  if (n < 2) return [];
  return values.map((v, i) => [(i * W) / (n - 1), H - (Math.min(v, 100) / 100) * 34 - 1]);
}

export function Sparkline({ values }: { values: readonly number[] }) {
  const points = sparkPoints(values);
  const line = points.map(([x, y]) => `${x.toFixed(2)},${y.toFixed(2)}`).join(" ");
  return (
    <svg class="sparkline" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" aria-hidden="true">
      {points.length > 0 && (
        <>
          <polygon points={`0,${H} ${line} ${W},${H}`} fill="var(--accent-soft)" />
          <polyline points={line} fill="none" stroke="var(--accent)" stroke-width="1.6" vector-effect="non-scaling-stroke" />
        </>
      )}
    </svg>
  );
}
