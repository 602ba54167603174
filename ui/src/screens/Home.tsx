import { useEffect, useState } from "preact/hooks";
import { useAlive, useLoad } from "../hooks";
import { RefreshCw, Zap } from "lucide-preact";
import { api, PRESETS, type ApplyResult, type Preset } from "../commands";
import { errorText, failureText } from "../format";
import { FIRST_PRESET, presetIds as askPresetIds } from "../firstScreen";
import { fillParts, tweakName } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, Segmented } from "../components/ui";
import { useFocusReturn } from "../components/focusReturn";
import { Gauge } from "../components/Gauge";
import { LiveCard } from "./HomeLive";
import { HomeSummary } from "./HomeSummary";
import { adminOnlyCount } from "./optimizeLogic";

// The scores stay for the page's run: a visit to another screen and back shows them again.
const kept: { before: number | null; after: number | null } = { before: null, after: null };

export function Home() {
  const { t, lang, info, tweaks, apply, restartDue, admin } = useShell();
  const alive = useAlive();
  const [before, setBeforeNow] = useState<number | null>(kept.before);
  const [after, setAfterNow] = useState<number | null>(kept.after);
  const setBefore = (score: number) => setBeforeNow((kept.before = score));
  const setAfter = (score: number) => setAfterNow((kept.after = score));
  const [measuring, setMeasuring] = useState(false);
  const [preset, setPreset] = useState<Preset>(FIRST_PRESET);
  const [error, setError] = useState<string | null>(null);
  // A failed preset list shows in the screen's error banner, as a failed measurement does.
  const presets = useLoad(askPresetIds, setError);
  const presetIds = presets.value;
  const [optimizing, setOptimizing] = useState(false);
  const [result, setResult] = useState<ApplyResult | null>(null);
  // Once all is applied, "Optimize now" gives way to a banner: focus goes to the preset chosen.
  useFocusReturn(optimizing);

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
    if (kept.before === null) void measure(setBefore);
  }, []);

  const hasInfo = info !== null;
  useEffect(() => {
    if (!hasInfo) return;
    presets.set(null);
    void presets.load(preset);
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
  // What the chosen preset does on this PC, restarts included: its card's text cannot know.
  const pendingRestart = pending.filter((id) => byId.get(id)?.needs_restart).length;
  const pendingAdmin = adminOnlyCount(pending, tweaks, admin);
  const score = after ?? before;

  return (
    <>
      <PageHeader title={t.homeTitle} sub={t.homeSub} />
      {error && (
        <Banner kind="error">
          <Ltr>{error}</Ltr>
        </Banner>
      )}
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
                  <dd>
                    <Ltr>{`${info.ram_gb.toFixed(1)} GB`}</Ltr>
                  </dd>
                  <dt>{t.windows}</dt>
                  <dd>
                    <Ltr>{info.windows}</Ltr>
                  </dd>
                </dl>
              </div>
            ) : (
              <p class="muted">{t.scanning}</p>
            )}
          </div>
          <div class="before-after">
            <div>
              <div class="stat-label">{t.before}</div>
              <div class="stat-value" dir="ltr">
                {before ?? "–"}
              </div>
            </div>
            <div>
              <div class="stat-label">{t.after}</div>
              <div
                class={`stat-value${after !== null && before !== null && after > before ? " text-ok" : ""}`}
                dir="ltr"
              >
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
                    {pendingRestart > 0
                      ? fillParts(t.willApplyRestart, {
                          count: <Ltr>{pending.length}</Ltr>,
                          restart: <Ltr>{pendingRestart}</Ltr>,
                        })
                      : fillParts(t.willApply, { count: <Ltr>{pending.length}</Ltr> })}
                    {pendingAdmin > 0 && <> · {fillParts(t.willApplyAdmin, { admin: <Ltr>{pendingAdmin}</Ltr> })}</>}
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
                        {row ? tweakName(row, lang) : <Ltr>{id}</Ltr>}: <Ltr>{failureText(id, text)}</Ltr>
                      </li>
                    );
                  })}
                </ul>
              </Banner>
            )}
            {restartDue && <Banner kind="info">{t.restartNeeded}</Banner>}
          </div>
        </section>
      </div>

      <HomeSummary />
      <LiveCard />
    </>
  );
}
