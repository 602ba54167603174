// The FPS screen's result: the figures, the frame-time chart and the percentile curve, with a
// compared baseline when two records are ticked.
import { ChartLine } from "lucide-preact";
import type { FpsRecord, FpsResult } from "../commands";
import { formatDate } from "../format";
import { fillParts, language } from "../i18n";
import { useShell } from "../shell";
import { Ltr } from "../components/ui";
import { STUTTER_SIDE, differenceBands, everyFrame, frameFigures, stutterParts } from "./frameAnalysis";
import { MEASURE_ID } from "./FpsMeasure";
import { CHART_H, CHART_W, changeText, chartLines, chartTop, labelText } from "./fpsLogic";

/** Percentiles marked on the curve's axis. */
const PERCENTILE_TICKS = [0, 25, 50, 75, 90, 100];

const CELLS: ["fpsAvg" | "fps1" | "fps01", "avg_fps" | "low1_fps" | "low01_fps"][] = [
  ["fpsAvg", "avg_fps"],
  ["fps1", "low1_fps"],
  ["fps01", "low01_fps"],
];

/** Dashed grid lines at these shares of the chart's height. */
const GRID = [0.25, 0.5, 0.75];

export function ResultCard({ records }: { records: FpsRecord[] }) {
  const { t, lang, locale } = useShell();
  const result = records[records.length - 1]!;
  const baseline = records.length > 1 ? records[0]! : null;
  const arrow = language(lang).rtl ? "←" : "→";
  const series: FpsResult[] = baseline ? [baseline.result, result.result] : [result.result];
  const lines = chartLines(series.map((r) => r.frame_times));
  const drawn = lines.some((points) => points !== "");
  // Worked out by the engine from every frame; a record older than that has neither.
  const figures = (baseline ? [baseline, result] : [result]).map(frameFigures);
  const known = figures.every((f) => f !== null) ? figures.map((f) => f!) : null;
  const stutters = known && stutterParts(known.map((f) => f.stutters));
  const curves = known ? known.map((f) => f.curve) : [];
  const curveTop = chartTop(curves);
  const curveLines = chartLines(curves);
  const bands = baseline && known ? differenceBands(curves[0]!, curves[1]!, curveTop) : [];
  const stretched = records.some((r) => !everyFrame(r));
  return (
    <section class="card" aria-labelledby="fps-result-game">
      <div class="fps-head">
        <h2 id="fps-result-game">
          <Ltr>{result.game}</Ltr>
        </h2>
        <span class="muted">
          {baseline ? (
            `${labelText(baseline.label, t.fpsLabels)} ${arrow} ${labelText(result.label, t.fpsLabels)}`
          ) : (
            <>
              {labelText(result.label, t.fpsLabels)} · <bdi>{formatDate(result.at, locale)}</bdi>
            </>
          )}
        </span>
      </div>
      <div class="fps-cells">
        {CELLS.map(([key, field]) => {
          const value = result.result[field];
          const base = baseline?.result[field];
          const change = base === undefined ? null : changeText(base, value);
          return (
            <div class="fps-cell" key={field}>
              <div class="stat-label">{t[key]}</div>
              <div class="fps-big">
                <Ltr>{Math.round(value)}</Ltr>
              </div>
              {base !== undefined && (
                <>
                  {change !== null && (
                    <div class={`fps-change ${value >= base ? "text-ok" : "text-bad"}`}>
                      <Ltr>{change}</Ltr>
                    </div>
                  )}
                  <div class="small muted">
                    <Ltr>{`${Math.round(base)} → ${Math.round(value)}`}</Ltr>
                  </div>
                </>
              )}
            </div>
          );
        })}
      </div>
      {stutters && (
        <div class="fps-stutters">
          <strong>{fillParts(t.stutters, { count: <Ltr>{stutters.count}</Ltr> })}</strong>
          <span>
            {fillParts(t.stutterRate, {
              perMinute: <Ltr>{stutters.perMinute}</Ltr>,
              share: <Ltr>{stutters.share}</Ltr>,
            })}
          </span>
          <span class="small muted">{fillParts(t.stutterExplain, { around: <Ltr>{2 * STUTTER_SIDE}</Ltr> })}</span>
        </div>
      )}
      <div class="small muted row-flex">
        <ChartLine size={14} aria-hidden="true" />
        {t.frameTimes}
      </div>
      <svg
        class="fps-chart"
        viewBox={`0 0 ${CHART_W} ${CHART_H}`}
        preserveAspectRatio="none"
        role="img"
        aria-label={t.frameTimes}
      >
        {drawn &&
          GRID.map((f) => (
            <line
              key={f}
              x1={0}
              x2={CHART_W}
              y1={CHART_H * f}
              y2={CHART_H * f}
              stroke="var(--border2)"
              stroke-width="1"
              stroke-dasharray="4 4"
              vector-effect="non-scaling-stroke"
            />
          ))}
        <SeriesLines lines={lines} baseline={baseline} />
      </svg>
      <div class="small muted row-flex fps-chart-caption">
        <ChartLine size={14} aria-hidden="true" />
        {t.percentiles}
      </div>
      {known ? (
        <div class="fps-curve">
          <svg
            class="fps-chart"
            viewBox={`0 0 ${CHART_W} ${CHART_H}`}
            preserveAspectRatio="none"
            role="img"
            aria-label={t.percentiles}
          >
            {PERCENTILE_TICKS.map((p) => (
              <line
                key={p}
                x1={(CHART_W * p) / 100}
                x2={(CHART_W * p) / 100}
                y1={0}
                y2={CHART_H}
                stroke="var(--border2)"
                stroke-width="1"
                stroke-dasharray="4 4"
                vector-effect="non-scaling-stroke"
              />
            ))}
            {bands.map((band, i) => (
              <polygon key={i} points={band.points} class={band.slower ? "band-slower" : "band-faster"} />
            ))}
            <SeriesLines lines={curveLines} baseline={baseline} />
          </svg>
          {/* The axis runs left to right like the chart, whatever the page's direction. */}
          <div class="fps-axis small muted" dir="ltr" aria-hidden="true">
            {PERCENTILE_TICKS.map((p) => (
              <span key={p} style={{ left: `${p}%` }}>
                {p}
              </span>
            ))}
          </div>
        </div>
      ) : (
        <p class="small muted">{t.curveUnavailable}</p>
      )}
      {baseline && (
        <div class="fps-legend small">
          <span class="swatch swatch-baseline" aria-hidden="true" />
          {labelText(baseline.label, t.fpsLabels)}
          <span class="swatch swatch-result" aria-hidden="true" />
          {labelText(result.label, t.fpsLabels)}
          <span class="muted">{t.fpsShading}</span>
        </div>
      )}
      {stretched && <p class="small muted">{t.seriesNote}</p>}
      {baseline && !(baseline.series && result.series) && (
        <p class="small">
          {t.fmOneRunEach}{" "}
          <button type="button" class="btn-link" onClick={() => document.getElementById(MEASURE_ID)?.focus()}>
            {t.fmTitle}
          </button>
        </p>
      )}
    </section>
  );
}

// One polyline per result: a compared baseline first and muted, the result in the accent colour.
function SeriesLines({ lines, baseline }: { lines: (string | null | undefined)[]; baseline: unknown }) {
  return (
    <>
      {lines.map(
        (points, i) =>
          points && (
            <polyline
              key={i}
              points={points}
              fill="none"
              stroke={baseline && i === 0 ? "var(--muted)" : "var(--accent)"}
              stroke-width="1.5"
              stroke-linejoin="round"
              vector-effect="non-scaling-stroke"
            />
          ),
      )}
    </>
  );
}
