import { useEffect, useRef, useState } from "preact/hooks";
import { ChartLine, Download, History, Play, Trash2 } from "lucide-preact";
import { api, type FpsRecord, type FpsResult } from "../commands";
import { errorText, formatDate } from "../format";
import { useAlive, useLoad } from "../hooks";
import { fillParts, language } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, Segmented } from "../components/ui";
import {
  STUTTER_SIDE,
  csvFileName,
  csvText,
  differenceBands,
  everyFrame,
  percentileCurve,
  stutterIndexes,
} from "./frameAnalysis";
import {
  CHART_H,
  CHART_W,
  COUNTDOWN_SECONDS,
  FPS_LABELS,
  FPS_LENGTHS,
  changeText,
  chartLines,
  chartTop,
  gameChoices,
  labelText,
  progressShare,
  shownRecords,
  toggleSelected,
  type FpsLabel,
  type FpsLength,
  type GameChoices,
} from "./fpsLogic";
import "./toolScreens.css";

type Phase = "idle" | "countdown" | "recording";

export function Fps() {
  const { t, admin, toast } = useShell();
  const alive = useAlive();
  const fpsHistory = useLoad(api.fpsHistory);
  const history = fpsHistory.value ?? [];
  const [choices, setChoices] = useState<GameChoices>({ yours: [], running: [] });
  const [game, setGame] = useState("");
  const [length, setLength] = useState<FpsLength>(30);
  const [label, setLabel] = useState<FpsLabel>("before");
  const [phase, setPhase] = useState<Phase>("idle");
  const [remaining, setRemaining] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<number[]>([]);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);

  const stopTimer = () => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  };

  useEffect(() => {
    void fpsHistory.load();
    const empty = <T,>(p: Promise<T[]>) => p.catch(() => [] as T[]);
    void Promise.all([
      api.boostGet().then((b) => b.config.games, () => [] as string[]),
      empty(api.detectGames()),
      empty(api.runningApps()),
    ]).then(([boosted, detected, running]) => {
      if (!alive.current) return;
      const next = gameChoices(boosted, detected, running);
      setChoices(next);
      setGame((g) => g || (next.yours[0] ?? ""));
    });
    // Leaving the screen stops the timers; a capture already asked for runs to its end.
    return stopTimer;
  }, []);

  const record = async (target: string, seconds: FpsLength, as: FpsLabel) => {
    setPhase("recording");
    let left: number = seconds;
    setRemaining(left);
    timer.current = setInterval(() => {
      left = Math.max(0, left - 1);
      setRemaining(left);
    }, 1000);
    try {
      const rec = await api.fpsRecord(target, seconds, as);
      if (!alive.current) return;
      fpsHistory.set((h) => [rec, ...(h ?? [])]);
      setSelected([rec.id]);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    } finally {
      stopTimer();
      if (alive.current) setPhase("idle");
    }
  };

  const start = () => {
    if (!game || phase !== "idle") return;
    const target = game;
    const seconds = length;
    const as = label;
    setError(null);
    setPhase("countdown");
    let left = COUNTDOWN_SECONDS;
    setRemaining(left);
    stopTimer();
    timer.current = setInterval(() => {
      left -= 1;
      setRemaining(left);
      if (left <= 0) {
        stopTimer();
        void record(target, seconds, as);
      }
    }, 1000);
  };

  const remove = async (id: number) => {
    try {
      await api.fpsDelete(id);
      if (!alive.current) return;
      fpsHistory.set((h) => h && h.filter((r) => r.id !== id));
      setSelected((s) => s.filter((x) => x !== id));
    } catch (e) {
      if (alive.current) toast(<Ltr>{errorText(e)}</Ltr>);
    }
  };

  const idle = phase === "idle";
  const total = phase === "countdown" ? COUNTDOWN_SECONDS : length;
  const shown = shownRecords(history, selected);

  return (
    <>
      <PageHeader title={t.fpsTitle} sub={t.fpsSub} />
      {error !== null && (
        <Banner kind="error">
          <Ltr>{error}</Ltr>
        </Banner>
      )}

      <section class="card">
        <div class="fps-form">
          <label class="field">
            <span class="field-label">{t.fpsGame}</span>
            <select
              class="input"
              aria-label={t.fpsGame}
              value={game}
              disabled={!idle}
              onChange={(e) => setGame(e.currentTarget.value)}
            >
              <option value="">{t.fpsPickGame}</option>
              <optgroup label={t.fpsYourGames}>
                {choices.yours.map((exe) => (
                  <option key={exe} value={exe} dir="ltr">
                    {exe}
                  </option>
                ))}
              </optgroup>
              {choices.running.length > 0 && (
                <optgroup label={t.fpsRunning}>
                  {choices.running.map((exe) => (
                    <option key={exe} value={exe} dir="ltr">
                      {exe}
                    </option>
                  ))}
                </optgroup>
              )}
            </select>
          </label>
          <div class="field">
            <span class="field-label" id="fps-length">{t.fpsDuration}</span>
            <Segmented
              values={FPS_LENGTHS}
              value={length}
              onChange={setLength}
              labelledBy="fps-length"
              disabled={!idle}
              render={(s) => <Ltr>{`${s}s`}</Ltr>}
            />
          </div>
          <div class="field">
            <span class="field-label" id="fps-label">{t.fpsLabel}</span>
            <Segmented
              values={FPS_LABELS}
              value={label}
              onChange={setLabel}
              labelledBy="fps-label"
              disabled={!idle}
              render={(l) => t.fpsLabels[l]}
            />
          </div>
        </div>

        {idle ? (
          <div class="fps-run">
            <p class="muted">{t.fpsHowTo}</p>
            <button type="button" class="btn btn-primary" disabled={!game || !admin} onClick={start}>
              <Play size={16} aria-hidden="true" />
              {t.fpsStart}
            </button>
          </div>
        ) : (
          <div class="fps-phase" aria-live="polite">
            <strong>
              {fillParts(phase === "countdown" ? t.fpsCountdown : t.fpsRecording, {
                seconds: <Ltr>{remaining}</Ltr>,
              })}
            </strong>
            <div
              key={phase}
              class="progress progress-timed"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={total}
              aria-valuenow={total - remaining}
            >
              <div style={{ width: `${progressShare(total, remaining) * 100}%`, animationDuration: `${total}s` }} />
            </div>
          </div>
        )}
      </section>

      {shown.length > 0 && <ResultCard records={shown} />}

      <section class="card" aria-label={t.fpsHistory}>
        <h2 class="card-title">
          <History size={17} aria-hidden="true" />
          {t.fpsHistory}
          <span class="card-title-end small">{t.fpsCompareHint}</span>
        </h2>
        {history.length === 0 ? (
          <p class="muted">{t.fpsEmpty}</p>
        ) : (
          <ul class="list">
            {history.map((r) => (
              <HistoryRow
                key={r.id}
                record={r}
                checked={selected.includes(r.id)}
                onTick={() => setSelected((s) => toggleSelected(s, r.id))}
                onDelete={() => void remove(r.id)}
              />
            ))}
          </ul>
        )}
      </section>
    </>
  );
}

const CELLS: ["fpsAvg" | "fps1" | "fps01", "avg_fps" | "low1_fps" | "low01_fps"][] = [
  ["fpsAvg", "avg_fps"],
  ["fps1", "low1_fps"],
  ["fps01", "low01_fps"],
];

/** Dashed grid lines at these shares of the chart's height. */
const GRID = [0.25, 0.5, 0.75];

function ResultCard({ records }: { records: FpsRecord[] }) {
  const { t, lang, locale } = useShell();
  const result = records[records.length - 1]!;
  const baseline = records.length > 1 ? records[0]! : null;
  const arrow = language(lang).rtl ? "←" : "→";
  const series: FpsResult[] = baseline ? [baseline.result, result.result] : [result.result];
  const lines = chartLines(series.map((r) => r.frame_times));
  const drawn = lines.some((points) => points !== "");
  const stutters = series.map((r) => stutterIndexes(r.frame_times).length);
  const curves = series.map((r) => percentileCurve(r.frame_times));
  const curveTop = chartTop(curves);
  const curveLines = chartLines(curves);
  const bands = baseline ? differenceBands(curves[0]!, curves[1]!, curveTop) : [];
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
      <div class="fps-stutters">
        <strong>
          {fillParts(t.stutters, { count: <Ltr>{stutters.join(" → ")}</Ltr> })}
        </strong>
        <span class="small muted">{fillParts(t.stutterExplain, { around: <Ltr>{2 * STUTTER_SIDE}</Ltr> })}</span>
      </div>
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
    </section>
  );
}

/** Percentiles marked on the curve's axis. */
const PERCENTILE_TICKS = [0, 25, 50, 75, 90, 100];

function HistoryRow({
  record,
  checked,
  onTick,
  onDelete,
}: {
  record: FpsRecord;
  checked: boolean;
  onTick: () => void;
  onDelete: () => void;
}) {
  const { t, locale } = useShell();
  const r = record.result;
  // Every row's controls have the same names; the row's game, label and date tell them apart.
  const about = `fps-record-${record.id}`;
  return (
    <li class="list-row">
      <input
        type="checkbox"
        class="checkbox"
        aria-label={t.fpsCompare}
        aria-describedby={about}
        checked={checked}
        onChange={onTick}
      />
      <div class="list-row-main" id={about}>
        <div class="row-flex">
          <strong>
            <Ltr>{record.game}</Ltr>
          </strong>
          <span class={`badge${record.label === "after" ? " badge-accent" : ""}`}>{labelText(record.label, t.fpsLabels)}</span>
        </div>
        <div class="small muted">
          <bdi>{formatDate(record.at, locale)}</bdi> · <Ltr>{r.frames}</Ltr> {t.frames}
        </div>
      </div>
      <div class="fps-row-end">
        <strong>
          <Ltr>{`${Math.round(r.avg_fps)} FPS`}</Ltr>
        </strong>
        <div class="small muted">
          <Ltr>{`1%: ${Math.round(r.low1_fps)} · 0.1%: ${Math.round(r.low01_fps)}`}</Ltr>
        </div>
      </div>
      <button
        type="button"
        class="icon-btn"
        aria-label={t.exportCsv}
        aria-describedby={about}
        title={t.exportCsv}
        onClick={() => saveFile(csvText(record), csvFileName(record))}
      >
        <Download size={15} aria-hidden="true" />
      </button>
      <button
        type="button"
        class="icon-btn"
        aria-label={t.remove}
        aria-describedby={about}
        title={t.remove}
        onClick={onDelete}
      >
        <Trash2 size={15} aria-hidden="true" />
      </button>
    </li>
  );
}

/** Hands a text to the browser as a download. */
function saveFile(text: string, name: string) {
  const url = URL.createObjectURL(new Blob([text], { type: "text/csv" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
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
