import { useId } from "preact/hooks";
import { clampPct } from "../format";
import { gaugeColor } from "./meters";

const STROKE = 12;

/** A ring filled clockwise from the top to the value's share of 0…100. */
export function Gauge({ value, label, size = 168 }: { value: number | null; label: string; size?: number }) {
  const id = useId();
  const r = (size - STROKE) / 2;
  const circumference = 2 * Math.PI * r;
  const share = value === null ? 0 : clampPct(value) / 100;
  return (
    <div
      class="gauge"
      style={{ width: `${size}px`, height: `${size}px` }}
      role="img"
      aria-label={`${label}: ${value === null ? "–" : Math.round(value)}`}
    >
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
        <defs>
          <linearGradient id={id} x1="0" y1="0" x2="1" y2="1">
            <stop offset="0%" stop-color="var(--accent)" />
            <stop offset="100%" stop-color={gaugeColor(value ?? 0)} />
          </linearGradient>
        </defs>
        <circle cx={size / 2} cy={size / 2} r={r} fill="none" stroke="var(--surface3)" stroke-width={STROKE} />
        <circle
          class="arc"
          cx={size / 2}
          cy={size / 2}
          r={r}
          fill="none"
          stroke={`url(#${id})`}
          stroke-width={STROKE}
          stroke-linecap="round"
          stroke-dasharray={circumference}
          stroke-dashoffset={circumference * (1 - share)}
          transform={`rotate(-90 ${size / 2} ${size / 2})`}
          opacity={share === 0 ? 0 : 1}
        />
      </svg>
      <div class="gauge-center">
        <span class="gauge-value" dir="ltr">
          {value === null ? "–" : Math.round(value)}
        </span>
        <span class="gauge-label">{label}</span>
      </div>
    </div>
  );
}
