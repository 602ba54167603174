// Home's three summary cards, each a way into its screen: tweaks applied, Game Boost, the last FPS test.
import { useEffect } from "preact/hooks";
import { useLoad } from "../hooks";
import { Activity, Gauge as GaugeIcon, Zap } from "lucide-preact";
import { api } from "../commands";
import { afterFirstScreen } from "../firstScreen";
import { fillParts } from "../i18n";
import { useShell } from "../shell";
import { changedTweaks } from "./optimizeLogic";
import { Ltr } from "../components/ui";

export function HomeSummary() {
  const { t, tweaks, boosting, go } = useShell();
  const fpsHistory = useLoad(api.fpsHistory);
  const lastFps = fpsHistory.value?.[0] ?? null;
  // Whether Game Boost is switched on, null until known; the shell knows only a running boost.
  const boost = useLoad(api.boostGet);
  const boostOn = boost.value?.config.enabled ?? null;
  const appliedCount = tweaks.filter((tw) => tw.applied).length;
  const changedCount = changedTweaks(tweaks).length;

  useEffect(() => {
    // Without them the cards say less; their errors are not the screen's. They wait for the
    // scan (a load after the screen left reports nothing).
    void afterFirstScreen().then(() => {
      void fpsHistory.load();
      void boost.load();
    });
  }, []);

  return (
    <div class="grid-3">
      <button type="button" class="card summary" onClick={() => go("optimize")}>
        <span class="summary-title">
          <GaugeIcon size={16} aria-hidden="true" />
          {t.statApplied}
        </span>
        <span class="summary-value" dir="ltr">{`${appliedCount} / ${tweaks.length}`}</span>
        {changedCount > 0 && (
          <span class="badge badge-warn" style={{ alignSelf: "flex-start" }}>
            {fillParts(t.statChanged, { count: <Ltr>{changedCount}</Ltr> })}
          </span>
        )}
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
  );
}
