// Home's live card: CPU, RAM and GPU use polled every 1.5 s while the page is shown, with their
// recent history and the busiest programs.
import { useEffect, useRef, useState } from "preact/hooks";
import { useAlive, usePoll } from "../hooks";
import { api, type MonitorSample } from "../commands";
import { afterFirstScreen } from "../firstScreen";
import { clampPct, formatMb } from "../format";
import { useShell } from "../shell";
import { Ltr } from "../components/ui";
import { Sparkline } from "../components/Sparkline";

import { NO_HISTORIES, ramShare, withSample, type Histories } from "./homeLogic";

const POLL_MS = 1500;

export function LiveCard() {
  const { t } = useShell();
  const alive = useAlive();
  const [sample, setSample] = useState<MonitorSample | null>(null);
  const [hist, setHist] = useState<Histories>(NO_HISTORIES);

  const inFlight = useRef(false);
  // The first sample waits for the scan.
  const [started, setStarted] = useState(false);
  useEffect(() => {
    void afterFirstScreen().then(() => alive.current && setStarted(true));
  }, []);
  // While the window shows the page: a minimised one asks nothing.
  usePoll(
    () => {
      if (inFlight.current) return;
      inFlight.current = true;
      api.monitorSample().then(
        (s) => {
          inFlight.current = false;
          if (!alive.current) return;
          setSample(s);
          setHist((h) => withSample(h, s));
        },
        () => {
          inFlight.current = false;
        },
      );
    },
    POLL_MS,
    started,
  );

  const ramPct = sample ? ramShare(sample) : 0;
  const meters = [
    {
      label: t.cpu,
      text: sample ? `${sample.cpu_pct.toFixed(0)}%` : "–",
      value: sample?.cpu_pct ?? 0,
      history: hist.cpu,
    },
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
