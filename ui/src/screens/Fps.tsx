import { useEffect, useRef, useState } from "preact/hooks";
import { History, Play } from "lucide-preact";
import { api, type FpsRecord } from "../commands";
import { errorText } from "../format";
import { useAlive, useLoad, usePoll } from "../hooks";
import { fill, fillParts } from "../i18n";
import { LRI, PDI } from "../i18n/bidi";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, Segmented } from "../components/ui";
import {
  COUNTDOWN_SECONDS,
  FPS_LABELS,
  FPS_LENGTHS,
  gameChoices,
  gameRuns,
  gamesOf,
  progressShare,
  shownRecords,
  toggleSelected,
  type FpsLabel,
  type FpsLength,
  type GameChoices,
} from "./fpsLogic";
import { hasExe } from "./boostLogic";
import { HistoryRow, SeriesRow } from "./FpsHistoryRow";
import { FpsMeasure } from "./FpsMeasure";
import { historyItems } from "./fpsMeasureLogic";
import { ResultCard } from "./FpsResultCard";
import "./toolScreens.css";

type Phase = "idle" | "countdown" | "recording";

/** How often the game list asks which of its games run now, while the page is shown. */
const RUNNING_POLL_MS = 5000;

export function Fps() {
  const { t, locale, admin, toast, confirm } = useShell();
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
  // The game a start found not running; no countdown for it.
  const [absent, setAbsent] = useState<string | null>(null);
  const runningNow = useLoad(api.runningGames);
  const starting = useRef(false);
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
      api.boostGet().then(
        (b) => b.config.games,
        () => [] as string[],
      ),
      api.detectGames().catch((e: unknown) => {
        if (alive.current)
          toast(
            <>
              {t.detectFailed} <Ltr>{errorText(e)}</Ltr>
            </>,
          );
        return [];
      }),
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

  // Not while a test counts down or records: a process listing then would cost the game frames.
  usePoll(() => void runningNow.load(choices.yours), RUNNING_POLL_MS, choices.yours.length > 0 && phase === "idle");
  const runs = (exe: string) => hasExe(runningNow.value ?? [], exe);

  const record = async (target: string, seconds: FpsLength, as: FpsLabel) => {
    setPhase("recording");
    let left: number = seconds;
    setRemaining(left);
    timer.current = setInterval(() => {
      left = Math.max(0, left - 1);
      setRemaining(left);
    }, 1000);
    try {
      const { damaged_kept_as: kept, ...rec } = await api.fpsRecord(target, seconds, as);
      if (kept) toast(fillParts(t.fpsHistoryKept, { path: <Ltr>{kept}</Ltr> }));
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

  const start = async () => {
    if (!game || phase !== "idle" || starting.current) return;
    const target = game;
    const seconds = length;
    const as = label;
    setError(null);
    setAbsent(null);
    starting.current = true;
    const running = await gameRuns(target, api.runningGames);
    starting.current = false;
    if (!alive.current) return;
    if (!running) {
      setAbsent(target);
      return;
    }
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

  const remove = async (id: number, series = false) => {
    const gone = (r: FpsRecord) => (series ? r.series?.id === id : r.id === id);
    const leaving = history.filter(gone);
    // Left to right inside any text: game names and counts are Latin and digits.
    const ltr = (text: string | number) => `\u2066${text}\u2069`;
    const game = ltr(leaving[0]?.game ?? "");
    const text = series
      ? fill(t.fpsRemoveSeries, { count: ltr(leaving.length), game })
      : fill(t.fpsRemoveTest, { game });
    if (!(await confirm({ title: t.fpsRemoveTitle, text, proceed: t.remove }))) return;
    try {
      await api.fpsDelete(id, series);
      if (!alive.current) return;
      const ids = history.filter(gone).map((r) => r.id);
      fpsHistory.set((h) => h && h.filter((r) => !gone(r)));
      setSelected((s) => s.filter((x) => !ids.includes(x)));
    } catch (e) {
      if (alive.current) toast(<Ltr>{errorText(e)}</Ltr>);
    }
  };

  const idle = phase === "idle";
  const total = phase === "countdown" ? COUNTDOWN_SECONDS : length;
  const shown = shownRecords(history, selected);
  // A figure of one game against another's measures the games, not a change.
  const games = gamesOf(shown);

  return (
    <>
      <PageHeader title={t.fpsTitle} sub={t.fpsSub} />
      {error !== null && (
        <Banner kind="error">
          <Ltr>{error}</Ltr>
        </Banner>
      )}
      {absent !== null && <Banner kind="warn">{fill(t.fpsNotRunning, { game: `${LRI}${absent}${PDI}` })}</Banner>}

      <section class="card">
        <div class="fps-form">
          <label class="field">
            <span class="field-label">{t.fpsGame}</span>
            <select
              class="input"
              aria-label={t.fpsGame}
              value={game}
              disabled={!idle}
              onChange={(e) => {
                setGame(e.currentTarget.value);
                setAbsent(null);
              }}
            >
              <option value="">{t.fpsPickGame}</option>
              <optgroup label={t.fpsYourGames}>
                {choices.yours.map((exe) => (
                  // A marked name reads in the page's direction, the name itself left to right.
                  <option key={exe} value={exe} dir={runs(exe) ? "auto" : "ltr"}>
                    {runs(exe) ? fill(t.fpsGameRunning, { game: `${LRI}${exe}${PDI}` }) : exe}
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
            <span class="field-label" id="fps-length">
              {t.fpsDuration}
            </span>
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
            <span class="field-label" id="fps-label">
              {t.fpsLabel}
            </span>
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
            <button type="button" class="btn btn-primary" disabled={!game || !admin} onClick={() => void start()}>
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

      {games.length > 1 ? (
        <Banner kind="warn">
          {fillParts(t.fpsMixedGames, {
            games: <Ltr>{new Intl.ListFormat(locale, { type: "conjunction" }).format(games)}</Ltr>,
          })}
        </Banner>
      ) : (
        shown.length > 0 && <ResultCard records={shown} />
      )}

      <FpsMeasure
        game={game}
        seconds={length}
        disabled={!idle}
        onRecord={(rec) => fpsHistory.set((h) => [rec, ...(h ?? [])])}
      />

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
            {historyItems(history).map((item) => {
              const row = (r: FpsRecord) => (
                <HistoryRow
                  key={r.id}
                  record={r}
                  checked={selected.includes(r.id)}
                  onTick={() => setSelected((s) => toggleSelected(s, r.id))}
                  onDelete={() => void remove(r.id)}
                />
              );
              return item.kind === "test" ? (
                row(item.record)
              ) : (
                <SeriesRow key={`series-${item.id}`} runs={item.runs} onDelete={() => void remove(item.id, true)}>
                  {item.runs.map(row)}
                </SeriesRow>
              );
            })}
          </ul>
        )}
      </section>
    </>
  );
}
