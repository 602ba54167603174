// "Measure an optimization": a baseline series, one change applied, the same series again, and
// the verdict of fps_compare, with a way to take back exactly what the measurement applied.
import { useEffect, useRef, useState } from "preact/hooks";
import { FlaskConical, RotateCcw } from "lucide-preact";
import {
  api,
  PRESETS,
  type BoostConfig,
  type FpsComparison,
  type FpsPending,
  type FpsRecord,
  type Preset,
} from "../commands";
import { errorText } from "../format";
import { LRI, PDI } from "../i18n/bidi";
import { useAlive } from "../hooks";
import { fill, fillParts, tweakName } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, Segmented } from "../components/ui";
import { hasExe } from "./boostLogic";
import { COUNTDOWN_SECONDS, gameRuns, type FpsLabel, type FpsLength } from "./fpsLogic";
import { DEFAULT_RUNS, SERIES_RUNS, SETTLE_SECONDS, minutesText, seriesTimeLeft } from "./fpsMeasureLogic";
import { VerdictCard } from "./FpsVerdictCard";

/** A preset, the tweaks switched on in Optimize since the baseline, or Game Boost. */
type Change = Preset | "optimize" | "boost";
const CHANGES: readonly Change[] = [...PRESETS, "optimize", "boost"];

/** What the measurement itself changed, to take back exactly that. */
interface Applied {
  tweaks: string[];
  /** The boost settings before the measurement turned Game Boost on. */
  boost: BoostConfig | null;
}

type Step =
  | { kind: "setup" }
  | { kind: "running"; phase: FpsLabel; run: number }
  | { kind: "choose"; baseline: number[]; before: string[] }
  | { kind: "restart" }
  | { kind: "resume"; pending: FpsPending }
  | { kind: "done"; comparison: FpsComparison | null; applied: Applied; reverted: boolean };

export const MEASURE_ID = "fps-measure";

/** The game and length are the FPS Test's own choices above, taken when a measurement starts. */
export function FpsMeasure({
  game: chosenGame,
  seconds: chosenSeconds,
  disabled,
  onRecord,
}: {
  game: string;
  seconds: FpsLength;
  disabled: boolean;
  onRecord: (record: FpsRecord) => void;
}) {
  const { t, lang, admin, tweaks, apply, refreshTweaks, toast, go } = useShell();
  const alive = useAlive();
  const [game, setGame] = useState(chosenGame);
  const [runs, setRuns] = useState<number>(DEFAULT_RUNS);
  const [seconds, setSeconds] = useState<FpsLength>(chosenSeconds);
  const [change, setChange] = useState<Change>("Balanced");
  const [presetIds, setPresetIds] = useState<string[]>([]);
  const [step, setStep] = useState<Step>({ kind: "setup" });
  const [left, setLeft] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const stopping = useRef(false);
  const ticker = useRef<ReturnType<typeof setInterval> | null>(null);

  useEffect(() => {
    if (change === "boost" || change === "optimize") return setPresetIds([]);
    void api.presetIds(change).then(
      (ids) => alive.current && setPresetIds(ids),
      () => alive.current && setPresetIds([]),
    );
  }, [change]);
  useEffect(() => () => stopTicker(), []);
  // A measurement left waiting (for a restart, or by a closed window after its baseline).
  useEffect(() => {
    void api.fpsPending().then(
      (pending) => {
        if (!alive.current || !pending) return;
        setGame(pending.game);
        setSeconds(pending.seconds as FpsLength);
        setRuns(pending.runs);
        setStep(
          pending.applied.length > 0
            ? { kind: "resume", pending }
            : { kind: "choose", baseline: pending.baseline, before: pending.applied_before },
        );
      },
      () => undefined,
    );
  }, []);

  const keep = (baseline: number[], applied: string[], before: string[]) =>
    api.fpsPendingSet({ game, seconds, runs, baseline, applied, applied_before: before });

  const stopTicker = () => {
    if (ticker.current !== null) clearInterval(ticker.current);
    ticker.current = null;
  };
  const pause = (s: number) => new Promise<void>((resolve) => setTimeout(resolve, s * 1000));

  /** One series of `runs` runs; the ids taken, also when stopped between runs. */
  const series = async (label: FpsLabel, game: string, seconds: FpsLength): Promise<number[]> => {
    const ids: number[] = [];
    let seriesId: number | null = null;
    stopping.current = false;
    // As a single test: no countdown for a game that is not running.
    if (!(await gameRuns(game, api.runningGames)))
      throw new Error(fill(t.fpsNotRunning, { game: `${LRI}${game}${PDI}` }));
    for (let run = 1; run <= runs && !stopping.current; run++) {
      const wait = run === 1 ? COUNTDOWN_SECONDS : SETTLE_SECONDS;
      setStep({ kind: "running", phase: label, run });
      setLeft(seriesTimeLeft(runs, run, seconds) + wait);
      stopTicker();
      ticker.current = setInterval(() => setLeft((l) => Math.max(0, l - 1)), 1000);
      await pause(wait);
      const record: FpsRecord = await api.fpsRecord(game, seconds, label, { id: seriesId, run });
      seriesId = record.series?.id ?? record.id;
      ids.push(record.id);
      onRecord(record);
      if (!alive.current) break;
    }
    stopTicker();
    return ids;
  };

  const fail = (e: unknown) => {
    if (!alive.current) return;
    setError(errorText(e));
    setStep({ kind: "setup" });
  };

  const startBaseline = async () => {
    setError(null);
    setNote(null);
    setGame(chosenGame);
    setSeconds(chosenSeconds);
    try {
      const baseline = await series("before", chosenGame, chosenSeconds);
      if (!alive.current) return;
      if (stopping.current) {
        setNote(t.fmCancelled);
        setStep({ kind: "setup" });
        return;
      }
      // As the PC has them now, not as a screen last listed them.
      const before = (await api.listTweaks()).filter((tw) => tw.applied).map((tw) => tw.id);
      await api.fpsPendingSet({
        game: chosenGame,
        seconds: chosenSeconds,
        runs,
        baseline,
        applied: [],
        applied_before: before,
      });
      setStep({ kind: "choose", baseline, before });
    } catch (e) {
      fail(e);
    }
  };

  const pending = presetIds.filter((id) => !tweaks.find((tw) => tw.id === id)?.applied);
  // What the change would apply: the preset's tweaks not applied yet, or those switched on in
  // Optimize since the baseline.
  const changed = (before: string[]) =>
    change === "optimize" ? tweaks.filter((tw) => tw.applied && !before.includes(tw.id)).map((tw) => tw.id) : pending;
  const restartNames = (before: string[]) =>
    tweaks.filter((tw) => changed(before).includes(tw.id) && tw.needs_restart).map((tw) => tweakName(tw, lang));

  const applyAndMeasure = async (baseline: number[], before: string[]) => {
    setError(null);
    const applied: Applied = { tweaks: [], boost: null };
    try {
      if (change === "boost") {
        const { config } = await api.boostGet();
        const games = hasExe(config.games, game) ? config.games : [...config.games, game];
        await api.boostSet({ ...config, enabled: true, games });
        applied.boost = config;
      } else {
        // As the PC has them now, not as a screen last listed them.
        const now = await api.listTweaks();
        if (change === "optimize") {
          // Switched on in Optimize since the baseline: applied there, taken back from here.
          applied.tweaks = now.filter((tw) => tw.applied && !before.includes(tw.id)).map((tw) => tw.id);
          if (applied.tweaks.length === 0) return setNote(t.fmNothingSwitched);
        } else {
          const toApply = presetIds.filter((id) => !now.find((tw) => tw.id === id)?.applied);
          if (toApply.length === 0) return setNote(t.fmNothing);
          const result = await apply(toApply);
          if (!result || result.applied.length === 0) return;
          applied.tweaks = result.applied;
        }
        // Its effect shows only after a restart: the measurement waits for it in the data folder.
        if (now.some((tw) => applied.tweaks.includes(tw.id) && tw.needs_restart)) {
          await keep(baseline, applied.tweaks, before);
          if (alive.current) setStep({ kind: "restart" });
          return;
        }
      }
      await finish(baseline, applied);
    } catch (e) {
      fail(e);
    }
  };

  /** The series after the change, then the verdict; the measurement no longer waits. */
  const finish = async (baseline: number[], applied: Applied) => {
    setError(null);
    try {
      const after = await series("after", game, seconds);
      if (!alive.current) return;
      // Stopped before a run after the change: nothing to compare, but what was applied can go.
      if (after.length === 0) setNote(t.fmCancelled);
      const comparison = after.length > 0 ? await api.fpsCompare(baseline, after, false) : null;
      await api.fpsPendingSet(null);
      if (alive.current) setStep({ kind: "done", comparison, applied, reverted: false });
    } catch (e) {
      fail(e);
    }
  };

  const again = () => {
    void api.fpsPendingSet(null).catch(() => undefined);
    setNote(null);
    setStep({ kind: "setup" });
  };

  const revert = async (done: Extract<Step, { kind: "done" }>) => {
    try {
      for (const id of [...done.applied.tweaks].reverse()) await api.revertTweak(id);
      if (done.applied.boost) await api.boostSet(done.applied.boost);
      toast(t.fmReverted);
      if (alive.current) setStep({ ...done, reverted: true });
    } catch (e) {
      if (alive.current) setError(errorText(e));
    } finally {
      await refreshTweaks();
    }
  };

  const changeText = (c: Change) =>
    c === "boost"
      ? t.fmChangeBoost
      : c === "optimize"
        ? t.fmChangeOptimize
        : fill(t.fmChangePreset, { preset: t.presets[c] });

  return (
    <>
      <section class="card" id={MEASURE_ID} tabIndex={-1} aria-labelledby="fps-measure-title">
        <h2 class="card-title" id="fps-measure-title">
          <FlaskConical size={17} aria-hidden="true" />
          {t.fmTitle}
        </h2>
        <p class="muted">{t.fmSub}</p>
        {error !== null && (
          <Banner kind="error">
            <Ltr>{error}</Ltr>
          </Banner>
        )}
        {note !== null && <p class="small">{note}</p>}

        {step.kind === "setup" && (
          <>
            <div class="fps-form">
              <label class="field">
                <span class="field-label">{t.fmRuns}</span>
                <select
                  class="input"
                  aria-label={t.fmRuns}
                  value={runs}
                  onChange={(e) => setRuns(Number(e.currentTarget.value))}
                >
                  {SERIES_RUNS.map((n) => (
                    <option key={n} value={n}>
                      {n}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            <div class="fps-run">
              <p class="muted">{t.fpsHowTo}</p>
              <button
                type="button"
                class="btn btn-primary"
                disabled={!chosenGame || !admin || disabled}
                onClick={startBaseline}
              >
                {t.fmStart}
              </button>
            </div>
          </>
        )}

        {step.kind === "running" && (
          <div class="fps-phase" aria-live="polite">
            <strong>
              {fillParts(t.fmProgress, {
                phase: t.fmPhases[step.phase === "before" ? "baseline" : "after"],
                run: <Ltr>{step.run}</Ltr>,
                runs: <Ltr>{runs}</Ltr>,
                left: <Ltr>{minutesText(left)}</Ltr>,
              })}
            </strong>
            <button type="button" class="btn" disabled={stopping.current} onClick={() => (stopping.current = true)}>
              {t.fmCancel}
            </button>
          </div>
        )}

        {step.kind === "restart" && (
          <div class="fps-measure-choose">
            <Banner kind="warn">{t.fmRestartNow}</Banner>
          </div>
        )}

        {step.kind === "resume" && (
          <div class="fps-measure-choose">
            <p>{fillParts(t.fmResume, { game: <Ltr>{step.pending.game}</Ltr> })}</p>
            <div class="row-flex">
              <button
                type="button"
                class="btn btn-primary"
                disabled={!admin || disabled}
                onClick={() => void finish(step.pending.baseline, { tweaks: step.pending.applied, boost: null })}
              >
                {t.fmFinish}
              </button>
              <button type="button" class="btn" onClick={again}>
                {t.fmAgain}
              </button>
            </div>
          </div>
        )}

        {step.kind === "choose" && (
          <div class="fps-measure-choose">
            <div class="field">
              <span class="field-label" id="fm-change">
                {t.fmChoose}
              </span>
              <Segmented
                values={CHANGES}
                value={change}
                onChange={setChange}
                labelledBy="fm-change"
                render={changeText}
              />
            </div>
            {change === "optimize" && (
              <p class="small">
                {t.fmOptimizeHint}{" "}
                <button type="button" class="btn-link" onClick={() => go("optimize")}>
                  {t.nav.optimize}
                </button>
              </p>
            )}
            {restartNames(step.before).length > 0 && (
              <Banner kind="warn">{fill(t.fmNeedsRestart, { names: restartNames(step.before).join(", ") })}</Banner>
            )}
            <button
              type="button"
              class="btn btn-primary"
              onClick={() => void applyAndMeasure(step.baseline, step.before)}
            >
              {t.fmApply}
            </button>
          </div>
        )}
      </section>

      {step.kind === "done" && (
        <VerdictCard
          comparison={step.comparison}
          onLeaveOut={(leaveOut) => {
            const c = step.comparison;
            if (!c) return;
            void api.fpsCompare(c.baseline.ids, c.after.ids, leaveOut).then(
              (comparison) => alive.current && setStep({ ...step, comparison }),
              (e) => alive.current && setError(errorText(e)),
            );
          }}
        >
          <div class="row-flex">
            {step.comparison?.avg_verdict !== "Faster" &&
              !step.reverted &&
              (step.applied.tweaks.length > 0 || step.applied.boost) && (
                <button type="button" class="btn" onClick={() => void revert(step)}>
                  <RotateCcw size={15} aria-hidden="true" />
                  {t.fmRevert}
                </button>
              )}
            <button type="button" class="btn" onClick={again}>
              {t.fmAgain}
            </button>
          </div>
        </VerdictCard>
      )}
    </>
  );
}
