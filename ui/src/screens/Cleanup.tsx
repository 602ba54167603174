import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import { AppWindow, Bug, FileClock, FileWarning, Globe, HardDrive, Layers, RefreshCw, Trash2 } from "lucide-preact";
import { api, CLEANUP_CATEGORIES, type CleanupCategory } from "../commands";
import { errorText, formatSize } from "../format";
import { useAlive } from "../hooks";
import { fill, fillParts } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, Spinner } from "../components/ui";
import {
  COSTLY,
  DEFAULT_SELECTION,
  cleanButton,
  cleanTotals,
  cleanable,
  selectedBytes,
  toggleCategory,
  type CleanBusy,
  type CleanTotals,
  type Reports,
  type ScanFailures,
} from "./cleanupLogic";
import "./toolScreens.css";

const CATEGORY_ICONS: Record<CleanupCategory, ComponentType<{ size?: number; "aria-hidden"?: "true" }>> = {
  UserTemp: FileClock,
  WindowsTemp: AppWindow,
  ShaderCache: Layers,
  CrashDumps: Bug,
  ErrorReports: FileWarning,
  BrowserCache: Globe,
};

export function Cleanup() {
  const { t, confirm } = useShell();
  const alive = useAlive();
  const [reports, setReports] = useState<Reports>({});
  const [selected, setSelected] = useState<CleanupCategory[]>([...DEFAULT_SELECTION]);
  const [busy, setBusy] = useState<CleanBusy>(null);
  const [totals, setTotals] = useState<CleanTotals | null>(null);
  const [failed, setFailed] = useState<ScanFailures>({});
  // A clean's failure outlives the rescan that follows it, until the user acts again.
  const [cleanError, setCleanError] = useState<string | null>(null);

  const scan = async (categories: readonly CleanupCategory[] = CLEANUP_CATEGORIES) => {
    setBusy("scan");
    const without = <T,>(record: Partial<Record<CleanupCategory, T>>) => {
      const rest = { ...record };
      for (const c of categories) delete rest[c];
      return rest;
    };
    setReports(without);
    setFailed(without);
    await Promise.all(
      categories.map((category) =>
        api.cleanupScan(category).then(
          (report) => alive.current && setReports((r) => ({ ...r, [category]: report })),
          (e) => alive.current && setFailed((f) => ({ ...f, [category]: errorText(e) })),
        ),
      ),
    );
    if (alive.current) setBusy(null);
  };

  /** What the user starts clears the last clean's error and totals: they were of another choice. */
  const act = (then: () => void) => {
    setCleanError(null);
    setTotals(null);
    then();
  };

  useEffect(() => {
    void scan();
  }, []);

  const clean = async () => {
    // Isolated, so a size keeps its order inside right-to-left text.
    const size = `\u2068${formatSize(selectedBytes(reports, selected))}\u2069`;
    if (!(await confirm({ title: t.cleanAskTitle, text: fill(t.cleanAsk, { size }), proceed: t.cleanProceed }))) return;
    if (!alive.current) return;
    setBusy("clean");
    setCleanError(null);
    setTotals(null);
    try {
      const done = await api.cleanupRun(cleanable(reports, selected));
      if (alive.current) setTotals(cleanTotals(done));
    } catch (e) {
      if (alive.current) setCleanError(errorText(e));
    }
    if (!alive.current) return;
    setBusy(null);
    // Scanning again, also after a failure, keeps the sizes shown current.
    void scan();
  };

  const total = selectedBytes(reports, selected);
  const button = cleanButton(reports, selected, busy, failed);
  const size = () => <Ltr>{formatSize(total)}</Ltr>;

  return (
    <>
      <PageHeader title={t.cleanTitle} sub={t.cleanSub}>
        <button
          type="button"
          class="btn"
          aria-disabled={busy !== null}
          onClick={() => busy === null && act(() => void scan())}
        >
          <RefreshCw size={15} class={busy === "scan" ? "spin" : undefined} aria-hidden="true" />
          {busy === "scan" ? t.cleanScanning : t.cleanScan}
        </button>
      </PageHeader>

      <Banner kind="warn">{t.cleanWarn}</Banner>
      {cleanError !== null && (
        <Banner kind="error">
          {t.cleanFailed} <Ltr>{cleanError}</Ltr>
        </Banner>
      )}
      {totals !== null && (
        <Banner kind="ok">
          {fillParts(t.freed, {
            size: <Ltr>{formatSize(totals.bytes)}</Ltr>,
            files: <Ltr>{totals.files}</Ltr>,
          })}
          {totals.skipped > 0 && <> {fillParts(t.skipped, { files: <Ltr>{totals.skipped}</Ltr> })}</>}
        </Banner>
      )}

      <section class="card">
        <div>
          {CLEANUP_CATEGORIES.map((category) => {
            const Icon = CATEGORY_ICONS[category];
            const [name, desc] = t.cleanCats[category];
            const report = reports[category];
            const blocked = report?.blocked_by ?? [];
            const refused = report?.refused ?? [];
            const failure = failed[category];
            return (
              <label class="clean-row" key={category}>
                <input
                  type="checkbox"
                  class="checkbox"
                  aria-label={name}
                  checked={selected.includes(category)}
                  onChange={() => act(() => setSelected((s) => toggleCategory(s, category)))}
                />
                <Icon size={20} aria-hidden="true" />
                <div class="list-row-main">
                  <strong>{name}</strong>
                  <div class="small muted">{desc}</div>
                  {COSTLY.includes(category) && (
                    <div class="small text-warn">{t.cleanCosts[category as keyof typeof t.cleanCosts]}</div>
                  )}
                  {blocked.length > 0 && (
                    <div class="small text-warn">
                      {fillParts(t.closeFirst, { apps: <Ltr>{blocked.join(", ")}</Ltr> })}
                    </div>
                  )}
                  {refused.length > 0 && (
                    <div class="small text-warn">
                      {t.cleanRefused}
                      <ul class="refused-list">
                        {refused.map((why) => (
                          <li key={why}>
                            <Ltr>{why}</Ltr>
                          </li>
                        ))}
                      </ul>
                    </div>
                  )}
                  {failure !== undefined && (
                    <div class="small text-bad" id={`scan-failed-${category}`}>
                      {t.scanFailed} <Ltr>{failure}</Ltr>
                    </div>
                  )}
                </div>
                {failure !== undefined ? (
                  <button
                    type="button"
                    class="btn btn-small"
                    aria-describedby={`scan-failed-${category}`}
                    disabled={busy !== null}
                    onClick={() => act(() => void scan([category]))}
                  >
                    <RefreshCw size={15} aria-hidden="true" />
                    {t.retry}
                  </button>
                ) : (
                  <span class="clean-size">{report ? <Ltr>{formatSize(report.bytes)}</Ltr> : <Spinner />}</span>
                )}
              </label>
            );
          })}
        </div>
        <div class="clean-footer">
          <HardDrive size={18} aria-hidden="true" />
          {size()}
          <button
            type="button"
            class="btn btn-danger"
            disabled={button.disabled}
            onClick={() => act(() => void clean())}
          >
            <Trash2 size={16} aria-hidden="true" />
            {button.text === "cleaning"
              ? t.cleaning
              : button.text === "clean"
                ? fillParts(t.cleanSelected, { size: size() })
                : t.cleanScanning}
          </button>
        </div>
      </section>
    </>
  );
}
