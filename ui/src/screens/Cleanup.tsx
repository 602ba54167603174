import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import { AppWindow, Bug, FileClock, FileWarning, Globe, HardDrive, Layers, RefreshCw, Trash2 } from "lucide-preact";
import { api, CLEANUP_CATEGORIES, type CleanupCategory } from "../commands";
import { errorText, formatSize } from "../format";
import { useAlive } from "../hooks";
import { fillParts } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, Spinner } from "../components/ui";
import {
  DEFAULT_SELECTION,
  cleanButton,
  cleanTotals,
  selectedBytes,
  toggleCategory,
  type CleanBusy,
  type CleanTotals,
  type Reports,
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
  const { t } = useShell();
  const alive = useAlive();
  const [reports, setReports] = useState<Reports>({});
  const [selected, setSelected] = useState<CleanupCategory[]>([...DEFAULT_SELECTION]);
  const [busy, setBusy] = useState<CleanBusy>(null);
  const [totals, setTotals] = useState<CleanTotals | null>(null);
  const [error, setError] = useState<string | null>(null);

  const scan = async () => {
    setBusy("scan");
    setError(null);
    setReports({});
    await Promise.all(
      CLEANUP_CATEGORIES.map((category) =>
        api.cleanupScan(category).then(
          (report) => alive.current && setReports((r) => ({ ...r, [category]: report })),
          (e) => alive.current && setError(errorText(e)),
        ),
      ),
    );
    if (alive.current) setBusy(null);
  };

  useEffect(() => {
    void scan();
  }, []);

  const clean = async () => {
    setBusy("clean");
    setError(null);
    setTotals(null);
    try {
      const done = await api.cleanupRun(selected);
      if (alive.current) setTotals(cleanTotals(done));
    } catch (e) {
      if (alive.current) setError(errorText(e));
    }
    if (!alive.current) return;
    setBusy(null);
    // Scanning again, also after a failure, keeps the sizes shown current.
    void scan();
  };

  const total = selectedBytes(reports, selected);
  const button = cleanButton(reports, selected, busy);
  const size = () => <Ltr>{formatSize(total)}</Ltr>;

  return (
    <>
      <PageHeader title={t.cleanTitle} sub={t.cleanSub}>
        <button type="button" class="btn" disabled={busy !== null} onClick={() => void scan()}>
          <RefreshCw size={15} class={busy === "scan" ? "spin" : undefined} aria-hidden="true" />
          {busy === "scan" ? t.cleanScanning : t.cleanScan}
        </button>
      </PageHeader>

      <Banner kind="warn">{t.cleanWarn}</Banner>
      {error !== null && (
        <Banner kind="error">
          <Ltr>{error}</Ltr>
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
            return (
              <label class="clean-row" key={category}>
                <input
                  type="checkbox"
                  class="checkbox"
                  aria-label={name}
                  checked={selected.includes(category)}
                  onChange={() => setSelected((s) => toggleCategory(s, category))}
                />
                <Icon size={20} aria-hidden="true" />
                <div class="list-row-main">
                  <strong>{name}</strong>
                  <div class="small muted">{desc}</div>
                  {blocked.length > 0 && (
                    <div class="small text-warn">
                      {fillParts(t.closeFirst, { apps: <Ltr>{blocked.join(", ")}</Ltr> })}
                    </div>
                  )}
                </div>
                <span class="clean-size">
                  {report ? <Ltr>{formatSize(report.bytes)}</Ltr> : <Spinner />}
                </span>
              </label>
            );
          })}
        </div>
        <div class="clean-footer">
          <HardDrive size={18} aria-hidden="true" />
          {size()}
          <button type="button" class="btn btn-danger" disabled={button.disabled} onClick={() => void clean()}>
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
