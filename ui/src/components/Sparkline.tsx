import { SPARK_H as H, SPARK_W as W, sparkPoints } from "./meters";

export function Sparkline({ values }: { values: readonly number[] }) {
  const points = sparkPoints(values);
  const line = points.map(([x, y]) => `${x.toFixed(2)},${y.toFixed(2)}`).join(" ");
  return (
    <svg class="sparkline" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" aria-hidden="true">
      {points.length > 0 && (
        <>
          <polygon points={`0,${H} ${line} ${W},${H}`} fill="var(--accent-soft)" />
          <polyline
            points={line}
            fill="none"
            stroke="var(--accent)"
            stroke-width="1.6"
            vector-effect="non-scaling-stroke"
          />
        </>
      )}
    </svg>
  );
}
