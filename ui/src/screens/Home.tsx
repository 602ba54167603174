import { useEffect, useState } from "preact/hooks";
import { useAlive, useLoad } from "../hooks";
import { Activity, Gauge as GaugeIcon, RefreshCw, Zap } from "lucide-preact";
import { api, PRESETS, type ApplyResult, type MonitorSample, type Preset } from "../commands";
import { clampPct, errorText, formatMb } from "../format";
import { fillParts, tweakName } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, Segmented } from "../components/ui";
import { Gauge } from "../components/Gauge";
import { Sparkline } from "../components/Sparkline";

const POLL_MS = 1500;
const HISTORY = 40;


export function Home() {
  const { t, lang, info, tweaks, apply, boosting, go } = useShell();
  const alive = useAlive();
  const [before, setBefore] = useState<number | null>(null);
  const [after, setAfter] = useState<number | null>(null);
  const [measuring, setMeasuring] = useState(false);
  const [preset, setPreset] = useState<Preset>("Balanced");
  const [presetIds, setPresetIds] = useState<string[] | null>(null);
  const [optimizing, setOptimizing] = useState(false);
  const [result, setResult] = useState<ApplyResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fpsHistory = useLoad(api.fpsHistory);
  const lastFps = fpsHistory.value?.[0] ?? null;
  // Whether Game Boost is switched on, null until known; the shell knows only a running boost.
  const boost = useLoad(api.boostGet);
  const boostOn = boost.value?.config.enabled ?? null;

  const measure = async (into: (score: number) => void) => {
    setMeasuring(true);
    try {
      const s = await api.loadScore();
      if (alive.current) into(s.score);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    } finally {
      if (alive.current) setMeasuring(false);
    }
  };

  useEffect(() => {
    void measure(setBefore);
    // Without them the cards say less; their errors are not the screen's.
    void fpsHistory.load();
    void boost.load();
  }, []);

  const hasInfo = info !== null;
  useEffect(() => {
    if (!hasInfo) return;
    let current = true;
    setPresetIds(null);
    api.presetIds(preset).then(
      (ids) => current && alive.current && setPresetIds(ids),
      (e) => current && alive.current && setError(errorText(e)),
    );
    return () => {
      current = false;
    };
  }, [hasInfo, preset]);

  const appliedIds = new Set(tweaks.filter((tw) => tw.applied).map((tw) => tw.id));
  const pending = presetIds?.filter((id) => !appliedIds.has(id)) ?? [];
  const ready = hasInfo && presetIds !== null;

  const optimize = async () => {
    setOptimizing(true);
    setResult(null);
    const r = await apply(pending);
    if (!alive.current) return;
    setOptimizing(false);
    if (r) {
      setResult(r);
      void measure(setAfter);
    }
  };

  const byId = new Map(tweaks.map((tw) => [tw.id, tw]));
  const restart = result?.applied.some((id) => byId.get(id)?.needs_restart) ?? false;
  const appliedCount = tweaks.filter((tw) => tw.applied).length;
  const score = after ?? before;

  return (
    <>
      <PageHeader title={t.homeTitle} sub={t.homeSub} />
      {error && <Banner kind="error"><Ltr>{error}</Ltr></Banner>}
      <div class="hero">
        <section class="card score-card">
          <div class="score-top">
            <Gauge value={score} label={t.loadScore} />
            {info ? (
              <div class="stack" style={{ gap: "6px", minWidth: 0 }}>
                <span class={`class-badge class-${info.class}`}>
                  {t.pcClass}: {t.classes[info.class]}
                </span>
                <dl class="specs">
                  <dt>{t.cpu}</dt>
                  <dd>
                    <Ltr>{`${info.cpu} (${info.cores}C/${info.threads}T)`}</Ltr>
                  </dd>
                  <dt>{t.gpu}</dt>
                  <dd>
                    <Ltr>{info.gpu_name + (info.vram_gb > 0 ? ` · ${info.vram_gb.toFixed(1)} GB` : "")}</Ltr>
                  </dd>
                  <dt>{t.ram}</dt>
                  <dd><Ltr>{`${info.ram_gb.toFixed(1)} GB`}</Ltr></dd>
                  <dt>{t.windows}</dt>
                  <dd><Ltr>{info.windows}</Ltr></dd>
                </dl>
              </div>
            ) : (
              <p class="muted">{t.scanning}</p>
            )}
          </div>
          <div class="before-after">
            <div>
              <div class="stat-label">{t.before}</div>
              <div class="stat-value" dir="ltr">{before ?? "–"}</div>
            </div>
            <div>
              <div class="stat-label">{t.after}</div>
              <div class={`stat-value${after !== null && before !== null && after > before ? " text-ok" : ""}`} dir="ltr">
                {after ?? "–"}
              </div>
            </div>
            <button
              type="button"
              class="btn btn-ghost"
              aria-disabled={measuring}
              onClick={() => !measuring && void measure(setAfter)}
            >
              <RefreshCw size={15} class={measuring ? "spin" : undefined} aria-hidden="true" />
              {measuring ? t.measuring : t.measureAgain}
            </button>
          </div>
          <p class="small muted">{t.loadScoreNote}</p>
        </section>

        <section class="card">
          <h2 class="card-title">
            <Zap size={17} aria-hidden="true" />
            {t.quickOptimize}
          </h2>
          <Segmented
            class="presets"
            optionClass="preset"
            values={PRESETS}
            value={preset}
            onChange={setPreset}
            label={t.quickOptimize}
            render={(p) => (
              <>
                <strong>{t.presets[p]}</strong>
                <span>{t.presetDesc[p]}</span>
              </>
            )}
          />
          <div class="stack">
            {ready && pending.length === 0 && !optimizing ? (
              <Banner kind="ok">{t.allApplied}</Banner>
            ) : (
              <>
                <button
                  type="button"
                  class="btn btn-primary btn-big"
                  disabled={!ready}
                  aria-disabled={optimizing}
                  onClick={() => !optimizing && void optimize()}
                >
                  <Zap size={18} aria-hidden="true" />
                  {optimizing ? t.optimizing : t.optimize}
                </button>
                {ready && pending.length > 0 && (
                  <p class="small muted" style={{ textAlign: "center" }}>
                    {fillParts(t.willApply, { count: <Ltr>{pending.length}</Ltr> })}
                  </p>
                )}
              </>
            )}
            {result && result.applied.length > 0 && (
              <Banner kind="ok">{fillParts(t.appliedCount, { count: <Ltr>{result.applied.length}</Ltr> })}</Banner>
            )}
            {result && result.failed.length > 0 && (
              <Banner kind="error">
                {fillParts(t.failedCount, { count: <Ltr>{result.failed.length}</Ltr> })}
                <ul>
                  {result.failed.map(([id, text]) => {
                    const row = byId.get(id);
                    return (
                      <li key={id}>
                        {row ? tweakName(row, lang) : <Ltr>{id}</Ltr>}: <Ltr>{text}</Ltr>
                      </li>
                    );
                  })}
                </ul>
              </Banner>
            )}
            {result && restart && <Banner kind="info">{t.restartNeeded}</Banner>}
          </div>
        </section>
      </div>

      <div class="grid-3">
        <button type="button" class="card summary" onClick={() => go("optimize")}>
          <span class="summary-title">
            <GaugeIcon size={16} aria-hidden="true" />
            {t.statApplied}
          </span>
          <span class="summary-value" dir="ltr">{`${appliedCount} / ${tweaks.length}`}</span>
        </button>
        <button type="button" class="card summary" onClick={() => go("boost")}>
          <span class="summary-title">
            <Zap size={16} aria-hidden="true" class={boosting ? "text-accent" : undefined} />
            {t.nav.boost}
          </span>
          <span class="summary-value" style={{ fontSize: "15px" }}>
            {boosting
              ? fillParts(t.boostActive, { game: <Ltr>{boosting}</Ltr> })
              : boostOn === null
                ? "–"
                : boostOn
                  ? t.boostWaiting
                  : t.boostDisabled}
          </span>
        </button>
        <button type="button" class="card summary" onClick={() => go("fps")}>
          <span class="summary-title">
            <Activity size={16} aria-hidden="true" />
            {t.statLastFps}
          </span>
          <span class="summary-value">
            {lastFps ? (
              <Ltr>
                {Math.round(lastFps.result.avg_fps)}
                <span class="small muted">{` FPS · ${lastFps.game}`}</span>
              </Ltr>
            ) : (
              "–"
            )}
          </span>
        </button>
      </div>

      <LiveCard />
    </>
  );
}

interface Histories {
  cpu: number[];
  ram: number[];
  gpu: number[];
}

const push = (list: number[], v: number) => [...list.slice(-(HISTORY - 1)), v];

function LiveCard() {
  const { t } = useShell();
  const alive = useAlive();
  const [sample, setSample] = useState<MonitorSample | null>(null);
  const [hist, setHist] = useState<Histories>({ cpu: [], ram: [], gpu: [] });

  useEffect(() => {
    let inFlight = false;
    const poll = () => {
      if (inFlight) return;
      inFlight = true;
      api.monitorSample().then(
        (s) => {
          inFlight = false;
          if (!alive.current) return;
          setSample(s);
          setHist((h) => ({
            cpu: push(h.cpu, s.cpu_pct),
            ram: push(h.ram, s.ram_total_gb > 0 ? (s.ram_used_gb / s.ram_total_gb) * 100 : 0),
            gpu: push(h.gpu, s.gpu_pct ?? 0),
          }));
        },
        () => {
          inFlight = false;
        },
      );
    };
    poll();
    const timer = setInterval(poll, POLL_MS);
    return () => clearInterval(timer);
  }, []);

  const ramPct = sample && sample.ram_total_gb > 0 ? (sample.ram_used_gb / sample.ram_total_gb) * 100 : 0;
  const meters = [
    { label: t.cpu, text: sample ? `${sample.cpu_pct.toFixed(0)}%` : "–", value: sample?.cpu_pct ?? 0, history: hist.cpu },
    {
      label: t.ram,
      text: sample ? `${sample.ram_used_gb.toFixed(1)} / ${sample.ram_total_gb.toFixed(1)} GB` : "–",
      value: ramPct,
      history: hist.ram,
    },
    {
      label: t.gpu,
      text: !sample ? "–" : sample.gpu_pct === null ? null : `${sample.gpu_pct.toFixed(0)}%`,
      value: sample?.gpu_pct ?? 0,
      history: hist.gpu,
    },
  ];

  return (
    <section class="card" aria-label={t.live}>
      <div class="live-head">
        <span class="live-dot pulse" aria-hidden="true" />
        {t.live}
      </div>
      <div class="grid-3">
        {meters.map((m) => (
          <div key={m.label}>
            <div class="meter-head">
              <span class="secondary">{m.label}</span>
              <span class="meter-value">{m.text === null ? t.gpuNa : <Ltr>{m.text}</Ltr>}</span>
            </div>
            <div class="progress">
              <div style={{ width: `${clampPct(m.value)}%` }} />
            </div>
            <Sparkline values={m.history} />
          </div>
        ))}
      </div>
      {sample && sample.top.length > 0 && (
        <div class="top-apps">
          <h3>{t.topApps}</h3>
          {sample.top.slice(0, 6).map((p) => (
            <div class="top-row" key={p.name}>
              <Ltr class="ellipsis">{p.name}</Ltr>
              <Ltr>{`${p.cpu_pct.toFixed(1)}%`}</Ltr>
              <Ltr>{formatMb(p.ram_mb)}</Ltr>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}
