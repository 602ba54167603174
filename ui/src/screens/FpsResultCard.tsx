// The FPS screen's result: the figures, the frame-time chart and the percentile curve, with a
// compared baseline when two records are ticked.
import { ChartLine } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useId, useState } from "preact/hooks";
import type { FpsRecord, FpsResult } from "../commands";
import { formatDate } from "../format";
import { fill, fillParts, language, type Table } from "../i18n";
import { useShell } from "../shell";
import { Ltr } from "../components/ui";
import {
  type Readout,
  frameReadout,
  keyIndex,
  niceTicks,
  percentileReadout,
  pointIndex,
  pointShare,
  pointerShare,
  tickLabels,
} from "./chartAxes";
import { STUTTER_SIDE, differenceBands, everyFrame, frameFigures, stutterParts } from "./frameAnalysis";
import { MEASURE_ID } from "./FpsMeasure";
import { CHART_H, CHART_W, changeText, chartLines, chartTop, labelText } from "./fpsLogic";

/** About this many intervals between an axis' ticks. */
const TICKS = 4;

const CELLS: ["fpsAvg" | "fps1" | "fps01", "avg_fps" | "low1_fps" | "low01_fps"][] = [
  ["fpsAvg", "avg_fps"],
  ["fps1", "low1_fps"],
  ["fps01", "low01_fps"],
];

export function ResultCard({ records }: { records: FpsRecord[] }) {
  const { t, lang, locale } = useShell();
  const result = records[records.length - 1]!;
  const baseline = records.length > 1 ? records[0]! : null;
  const arrow = language(lang).rtl ? "←" : "→";
  const series: FpsResult[] = baseline ? [baseline.result, result.result] : [result.result];
  const lines = chartLines(series.map((r) => r.frame_times));
  // Worked out by the engine from every frame; a record older than that has neither.
  const figures = (baseline ? [baseline, result] : [result]).map(frameFigures);
  const known = figures.every((f) => f !== null) ? figures.map((f) => f!) : null;
  const stutters = known && stutterParts(known.map((f) => f.stutters));
  const curves = known ? known.map((f) => f.curve) : [];
  const curveTop = chartTop(curves);
  const curveLines = chartLines(curves);
  const bands = baseline && known ? differenceBands(curves[0]!, curves[1]!, curveTop) : [];
  const stretched = records.some((r) => !everyFrame(r));
  // A compared pair's readout names each line.
  const names = baseline ? [baseline, result].map((r) => labelText(r.label, t.fpsLabels)) : null;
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
      <Plot
        label={t.frameTimes}
        series={series.map((r) => r.frame_times)}
        top={chartTop(series.map((r) => r.frame_times))}
        xTicks={timeTicks(series, t, locale)}
        readout={(i, index) => frameReadout(series[i]!, index, locale)}
        names={names}
      >
        <SeriesLines lines={lines} baseline={baseline} />
      </Plot>
      <div class="small muted row-flex fps-chart-caption">
        <ChartLine size={14} aria-hidden="true" />
        {t.percentiles}
      </div>
      {known ? (
        <Plot
          label={t.percentiles}
          series={curves}
          top={curveTop}
          xTicks={axisTicks(100, locale, (n) => n)}
          readout={(i, index) => percentileReadout(curves[i]!, index, locale)}
          names={names}
        >
          {bands.map((band, i) => (
            <polygon key={i} points={band.points} class={band.slower ? "band-slower" : "band-faster"} />
          ))}
          <SeriesLines lines={curveLines} baseline={baseline} />
        </Plot>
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

interface Tick {
  /** Share of the width from the start. */
  share: number;
  text: string;
}

/** Ticks 0…`end` at their share of it; the last label is `last(label)`, which gives the unit. */
function axisTicks(end: number, locale: string, last: (label: string) => string): Tick[] {
  const ticks = niceTicks(end, TICKS);
  const labels = tickLabels(ticks, locale);
  return ticks.map((v, i) => ({
    share: end > 0 ? v / end : 0,
    text: i === ticks.length - 1 ? last(labels[i]!) : labels[i]!,
  }));
}

/**
 * The frame-time chart's time axis: the test's seconds, or for two tests of different lengths
 * (each drawn over the whole width) the share of each test.
 */
function timeTicks(series: readonly FpsResult[], t: Table, locale: string): Tick[] {
  const seconds = series.map((r) => Math.round(r.seconds));
  if (seconds.every((s) => s === seconds[0]) && series[0]!.seconds > 0)
    return axisTicks(series[0]!.seconds, locale, (n) => fill(t.chartSeconds, { n }));
  return axisTicks(100, locale, (n) => fill(t.chartShare, { n }));
}

/**
 * A chart with its axes and a readout of the points at the pointer, or at the keyboard's point
 * while the chart has the focus (the arrow keys move it). It runs left to right in every
 * language, as time and percentiles do; the readout's sentence follows the page.
 */
function Plot(props: {
  label: string;
  series: readonly (readonly number[])[];
  /** The value at the top of the chart. */
  top: number;
  xTicks: Tick[];
  readout: (series: number, index: number) => Readout | null;
  /** Each series' name in the readout, when there are several. */
  names: string[] | null;
  children: ComponentChildren;
}) {
  const { t, lang, locale } = useShell();
  const { series, top } = props;
  const id = useId();
  const [share, setShare] = useState<number | null>(null);
  // The keys step through the points of the last series: the result.
  const n = series[series.length - 1]!.length;
  const yTicks = niceTicks(top, TICKS);
  const yLabels = tickLabels(yTicks, locale);
  const points =
    share === null || !(top > 0)
      ? []
      : series.flatMap((values, i) => {
          const index = pointIndex(share, values.length);
          const readout = index < 0 ? null : props.readout(i, index);
          return readout ? [{ i, x: pointShare(index, values.length), y: values[index]! / top, readout }] : [];
        });
  const shown = points.length > 0 && share !== null;
  const onKeyDown = (e: KeyboardEvent) => {
    const to = keyIndex(e.key, share === null ? 0 : pointIndex(share, n), n);
    if (to === null) return;
    e.preventDefault();
    setShare(pointShare(to, n));
  };
  return (
    <div class="fps-plot" dir="ltr">
      <div class="fps-yaxis small muted" aria-hidden="true">
        {yTicks.map((v, i) => (
          <span key={v} style={{ bottom: `${top > 0 ? (v / top) * 100 : 0}%` }}>
            {yLabels[i]}
          </span>
        ))}
      </div>
      <div
        class="fps-plot-area"
        onPointerMove={(e) => {
          const box = (e.currentTarget as HTMLElement).getBoundingClientRect();
          setShare(pointerShare(e.clientX, box.left, box.width));
        }}
        onPointerLeave={() => setShare(null)}
      >
        <svg
          class="fps-chart"
          viewBox={`0 0 ${CHART_W} ${CHART_H}`}
          preserveAspectRatio="none"
          role="img"
          aria-label={props.label}
          aria-describedby={`${id}-keys ${id}-readout`}
          tabIndex={0}
          onKeyDown={onKeyDown}
          onFocus={() => setShare((s) => s ?? 0)}
          onBlur={() => setShare(null)}
        >
          {top > 0 &&
            yTicks
              .slice(1)
              .map((v) => (
                <GridLine key={`y${v}`} x1={0} x2={CHART_W} y1={CHART_H * (1 - v / top)} y2={CHART_H * (1 - v / top)} />
              ))}
          {top > 0 &&
            props.xTicks.map((tick) => (
              <GridLine
                key={`x${tick.share}`}
                x1={CHART_W * tick.share}
                x2={CHART_W * tick.share}
                y1={0}
                y2={CHART_H}
              />
            ))}
          {props.children}
          {shown && (
            <line
              class="fps-marker"
              x1={CHART_W * points[points.length - 1]!.x}
              x2={CHART_W * points[points.length - 1]!.x}
              y1={0}
              y2={CHART_H}
              vector-effect="non-scaling-stroke"
            />
          )}
        </svg>
        {points.map((p) => (
          <span
            key={p.i}
            class={`fps-dot ${props.names && p.i === 0 ? "fps-dot-baseline" : ""}`}
            style={{ left: `${p.x * 100}%`, bottom: `${p.y * 100}%` }}
            aria-hidden="true"
          />
        ))}
        <span id={`${id}-keys`} hidden>
          {t.chartKeys}
        </span>
        <div
          id={`${id}-readout`}
          class="fps-readout small"
          role="status"
          dir={language(lang).rtl ? "rtl" : "ltr"}
          hidden={!shown}
          style={shown ? { left: `${share * 100}%`, transform: `translateX(-${share * 100}%)` } : undefined}
        >
          {points.map((p) => (
            <div key={p.i}>
              {props.names && `${props.names[p.i]}: `}
              {fillParts(
                t[p.readout.text],
                mapValues(p.readout.values, (v) => <Ltr>{v}</Ltr>),
              )}
            </div>
          ))}
        </div>
      </div>
      <span class="fps-unit small muted" aria-hidden="true">
        {t.chartMs}
      </span>
      <div class="fps-axis small muted" aria-hidden="true">
        {props.xTicks.map((tick) => (
          <span key={tick.share} style={{ left: `${tick.share * 100}%` }}>
            {tick.text}
          </span>
        ))}
      </div>
    </div>
  );
}

function mapValues<T>(values: Record<string, string>, f: (v: string) => T): Record<string, T> {
  return Object.fromEntries(Object.entries(values).map(([k, v]) => [k, f(v)]));
}

function GridLine(props: { x1: number; x2: number; y1: number; y2: number }) {
  return (
    <line
      {...props}
      stroke="var(--border2)"
      stroke-width="1"
      stroke-dasharray="4 4"
      vector-effect="non-scaling-stroke"
    />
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
