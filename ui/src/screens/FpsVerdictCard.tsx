// The answer of a measurement: the verdict, each series as dots per run, the interval bar and
// the numbers. Scales run left to right whatever the page's direction; the numbers stay LTR.
import type { ComponentChildren } from "preact";
import type { FpsChange, FpsComparison, FpsVerdict } from "../commands";
import { fillParts } from "../i18n";
import { useShell } from "../shell";
import { Ltr } from "../components/ui";
import { dotPositions, intervalBar, intervalEnds, signedPct } from "./fpsMeasureLogic";

const VERDICT_CLASS: Record<FpsVerdict, string> = {
  Faster: "badge-ok",
  Slower: "badge-bad",
  NoDifference: "badge-info",
  TooFewRuns: "badge-warn",
};

export function VerdictCard({
  comparison,
  onLeaveOut,
  children,
}: {
  comparison: FpsComparison | null;
  /** Compares again with the outliers left out, or counted. */
  onLeaveOut: (leaveOut: boolean) => void;
  children?: ComponentChildren;
}) {
  const { t } = useShell();
  if (!comparison) return <section class="card fps-verdict">{children}</section>;
  const c = comparison;
  const [base, after] = dotPositions(c.baseline.avg_fps, c.after.avg_fps);
  const bar = intervalBar(c.avg_fps);
  return (
    <section class="card fps-verdict" aria-labelledby="fps-verdict-title">
      <h2 class="card-title" id="fps-verdict-title">
        <span class={`badge ${VERDICT_CLASS[c.avg_verdict]}`}>{t.fmVerdicts[c.avg_verdict]}</span>
      </h2>
      {c.avg_verdict === "TooFewRuns" && <p class="muted">{t.fmTooFew}</p>}
      <dl class="fps-verdict-lines">
        <VerdictLine name={t.fpsAvg} change={c.avg_fps} verdict={c.avg_verdict} />
        <VerdictLine name={t.fps1} change={c.low1_fps} verdict={c.low1_verdict} />
        <div>
          <dt>{t.fps01}</dt>
          <dd>{fillParts(t.fmNotJudged, { change: <Ltr>{signedPct(c.low01_fps.change_pct)}</Ltr> })}</dd>
        </div>
      </dl>
      <div class="fps-dots" dir="ltr" role="img" aria-label={t.fpsAvg}>
        {[[t.fmBefore, base, c.baseline] as const, [t.fmAfter, after, c.after] as const].map(([name, xs, series]) => (
          <div class="fps-dots-row" key={name}>
            <span class="small muted fps-dots-name">{name}</span>
            <svg viewBox="0 0 600 24" preserveAspectRatio="none" class="fps-dots-line">
              {xs.map((x, i) => (
                <circle
                  key={series.ids[i]}
                  cx={x * 600}
                  cy={12}
                  r={6}
                  class={series.outliers[i] ? "dot-outlier" : name === t.fmBefore ? "dot-baseline" : "dot-after"}
                  vector-effect="non-scaling-stroke"
                >
                  <title>{`${Math.round(series.avg_fps[i]!)} FPS`}</title>
                </circle>
              ))}
            </svg>
            <Ltr class="small">{`${Math.round(series.mean_avg_fps)} ± ${series.sd_avg_fps.toFixed(1)} FPS`}</Ltr>
          </div>
        ))}
      </div>
      {bar && (
        <div class="fps-interval" dir="ltr" aria-hidden="true">
          <div
            class="fps-interval-band"
            style={{ left: `${bar.minusOne * 100}%`, width: `${(bar.plusOne - bar.minusOne) * 100}%` }}
          />
          <div class="fps-interval-zero" style={{ left: `${bar.zero * 100}%` }} />
          <div
            class={`fps-interval-bar ${VERDICT_CLASS[c.avg_verdict]}`}
            style={{ left: `${bar.low * 100}%`, width: `${Math.max(0.5, (bar.high - bar.low) * 100)}%` }}
          />
          <div class="fps-interval-point" style={{ left: `${bar.point * 100}%` }} />
        </div>
      )}
      {(c.baseline.outliers.includes(true) || c.after.outliers.includes(true)) && (
        <>
          <p class="small muted">{t.fmOutliers}</p>
          <label class="row-flex small">
            <input
              type="checkbox"
              class="checkbox"
              checked={c.outliers_left_out}
              onChange={(e) => onLeaveOut(e.currentTarget.checked)}
            />
            {t.fmLeaveOut}
          </label>
        </>
      )}
      {children}
    </section>
  );
}

function VerdictLine({ name, change, verdict }: { name: string; change: FpsChange; verdict: FpsVerdict }) {
  const { t } = useShell();
  const ends = intervalEnds(change);
  const pct = <Ltr>{signedPct(change.change_pct)}</Ltr>;
  return (
    <div>
      <dt>
        {name} · {t.fmVerdicts[verdict]}
      </dt>
      <dd>
        {ends ? fillParts(t.fmInterval, { change: pct, low: <Ltr>{ends[0]}</Ltr>, high: <Ltr>{ends[1]}</Ltr> }) : pct}{" "}
        <Ltr class="muted">{`${Math.round(change.baseline)} → ${Math.round(change.after)}`}</Ltr>
      </dd>
    </div>
  );
}
