// One stored FPS record in the history list: tick to compare, export as CSV, remove; a series
// as one row that opens into its runs.
import type { ComponentChild, ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { ChevronDown, ChevronRight, Download, Trash2 } from "lucide-preact";
import { api, type FpsRecord } from "../commands";
import { errorText, formatDate } from "../format";
import { fill, fillParts, type Table } from "../i18n";
import { useShell } from "../shell";
import { Ltr } from "../components/ui";
import { labelText } from "./fpsLogic";

export function HistoryRow({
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
  const { t, locale, toast } = useShell();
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
          <span class={`badge${record.label === "after" ? " badge-accent" : ""}`}>
            {labelText(record.label, t.fpsLabels)}
          </span>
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
        onClick={() => void exportCsv(record, t, toast)}
      >
        <Download size={15} aria-hidden="true" />
      </button>
      <RemoveButton about={about} onDelete={onDelete} />
    </li>
  );
}

/** A series of runs: its game, label, number of runs and mean FPS; opens into its runs. */
export function SeriesRow({
  runs,
  onDelete,
  children,
}: {
  runs: FpsRecord[];
  onDelete: () => void;
  children: ComponentChildren;
}) {
  const { t, locale } = useShell();
  const [open, setOpen] = useState(false);
  const first = runs[0]!;
  const last = runs[runs.length - 1]!;
  const mean = (pick: (r: FpsRecord) => number) => runs.reduce((sum, r) => sum + pick(r), 0) / runs.length;
  const about = `fps-series-${first.series?.id ?? first.id}`;
  return (
    <li class="list-row-group">
      <div class="list-row">
        <button
          type="button"
          class="icon-btn"
          aria-expanded={open}
          aria-label={t.fmShowRuns}
          aria-describedby={about}
          onClick={() => setOpen((o) => !o)}
        >
          {open ? <ChevronDown size={15} aria-hidden="true" /> : <ChevronRight size={15} aria-hidden="true" />}
        </button>
        <div class="list-row-main" id={about}>
          <div class="row-flex">
            <strong>
              <Ltr>{first.game}</Ltr>
            </strong>
            <span class={`badge${first.label === "after" ? " badge-accent" : ""}`}>
              {labelText(first.label, t.fpsLabels)}
            </span>
            <span class="badge badge-info">{fill(t.fmSeriesRuns, { runs: runs.length })}</span>
          </div>
          <div class="small muted">
            <bdi>{formatDate(last.at, locale)}</bdi>
          </div>
        </div>
        <div class="fps-row-end">
          <strong>
            <Ltr>{`${Math.round(mean((r) => r.result.avg_fps))} FPS`}</Ltr>
          </strong>
          <div class="small muted">
            <Ltr>{`1%: ${Math.round(mean((r) => r.result.low1_fps))} · 0.1%: ${Math.round(mean((r) => r.result.low01_fps))}`}</Ltr>
          </div>
        </div>
        <RemoveButton about={about} onDelete={onDelete} />
      </div>
      {open && <ul class="list list-nested">{children}</ul>}
    </li>
  );
}

/**
 * The native side builds the CSV and writes it where the user chose in its save dialog; a host
 * without one hands the text back for a download. Nothing is said when the user cancelled.
 */
async function exportCsv(record: FpsRecord, t: Table, toast: (message: ComponentChild) => void) {
  try {
    const exported = await api.fpsExport(record.id);
    if (exported.saved) toast(fillParts(t.fpsExportSaved, { path: <Ltr>{exported.saved}</Ltr> }));
    else if (exported.download) saveFile(exported.download.text, exported.download.name);
  } catch (e) {
    toast(fillParts(t.fpsExportFailed, { error: <Ltr>{errorText(e)}</Ltr> }));
  }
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

/** A row's Remove, described by the row's own text. */
function RemoveButton({ about, onDelete }: { about: string; onDelete: () => void }) {
  const { t } = useShell();
  return (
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
  );
}
