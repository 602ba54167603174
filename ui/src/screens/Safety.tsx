import { useEffect, useRef, useState } from "preact/hooks";
import { ArchiveRestore, CircleCheck, ExternalLink, History, ShieldCheck, Undo2 } from "lucide-preact";
import { api } from "../commands";
import { errorText, formatDate } from "../format";
import { useAlive, useLoad } from "../hooks";
import { fillParts, tweakName } from "../i18n";
import { useShell } from "../shell";
import { Ltr, PageHeader, Spinner } from "../components/ui";
import { activeChanges, createdSeconds, shownPoints } from "./safetyLogic";
import "./toolScreens.css";

export function Safety() {
  const { t, lang, locale, tweaks, admin, refreshTweaks, toast } = useShell();
  const alive = useAlive();
  const points = useLoad(api.restorePoints);
  const [creating, setCreating] = useState(false);
  const [reverting, setReverting] = useState<string | null>(null);

  // Only an administrator may list restore points; load again once the rights are known.
  useEffect(() => {
    if (admin) void points.load();
  }, [admin]);

  const errorToast = (e: unknown) => alive.current && toast(<Ltr>{errorText(e)}</Ltr>);

  const changesCard = useRef<HTMLElement>(null);

  const revert = async (id: string, index: number) => {
    setReverting(id);
    try {
      await api.revertTweak(id);
    } catch (e) {
      errorToast(e);
    }
    await refreshTweaks();
    if (!alive.current) return;
    setReverting(null);
    // A reverted row leaves the list with its focused button: focus the row that took its
    // place (or the last one), else the card's heading, rather than the page body.
    requestAnimationFrame(() => {
      const card = changesCard.current;
      const at = document.activeElement;
      if (!card || (at && at !== document.body && at.isConnected)) return;
      const buttons = card.querySelectorAll<HTMLElement>("li button");
      (buttons[Math.min(index, buttons.length - 1)] ?? card.querySelector<HTMLElement>("h2"))?.focus();
    });
  };

  const create = async () => {
    setCreating(true);
    try {
      const status = await api.createRestorePoint();
      if (status.status === "Created") {
        toast(status.note ? <Ltr>{status.note}</Ltr> : t.pointCreated);
        void points.load();
      } else if (status.status === "Failed") {
        toast(
          status.no_point ? (
            <>
              {t.restoreNotMade} <Ltr>{status.detail}</Ltr>
            </>
          ) : (
            <Ltr>{status.detail}</Ltr>
          ),
        );
      } else {
        toast(t.restoreOff);
      }
    } catch (e) {
      errorToast(e);
    }
    if (alive.current) setCreating(false);
  };

  const openRestore = async () => {
    try {
      await api.openSystemRestore();
    } catch (e) {
      errorToast(e);
    }
  };

  const changes = activeChanges(tweaks);

  return (
    <>
      <PageHeader title={t.safetyTitle} sub={t.safetySub} />

      <section class="card" aria-labelledby="safety-changes" ref={changesCard}>
        <h2 class="card-title" id="safety-changes" tabIndex={-1}>
          <ShieldCheck size={17} aria-hidden="true" />
          {t.changes}
          <span class="card-title-end">
            <Ltr>{changes.length}</Ltr>
          </span>
        </h2>
        {changes.length === 0 ? (
          <p class="muted">{t.noChanges}</p>
        ) : (
          <ul class="list">
            {changes.map((tw, index) => (
              <li class="list-row" key={tw.id}>
                <div class="list-row-main" id={`change-${tw.id}`}>
                  <strong>{tweakName(tw, lang)}</strong>
                  <div class="small muted">
                    {t.categories[tw.category]}
                    {tw.applied_at !== null && (
                      <>
                        {" · "}
                        {fillParts(t.appliedOn, { date: <bdi>{formatDate(tw.applied_at, locale)}</bdi> })}
                      </>
                    )}
                  </div>
                </div>
                <button
                  type="button"
                  class="btn btn-small"
                  aria-disabled={reverting !== null}
                  aria-describedby={`change-${tw.id}`}
                  onClick={() => reverting === null && void revert(tw.id, index)}
                >
                  <Undo2 size={15} class="flip-rtl" aria-hidden="true" />
                  {t.revert}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>

      <div class="grid-2">
        <section class="card" aria-labelledby="safety-points">
          <h2 class="card-title" id="safety-points">
            <History size={17} aria-hidden="true" />
            {t.restorePoints}
          </h2>
          {!admin ? (
            <p class="muted">{t.pointsAdmin}</p>
          ) : points.error !== null ? (
            <p class="small text-bad">
              <Ltr>{points.error}</Ltr>
            </p>
          ) : points.value === null ? (
            <p class="muted">{t.loading}</p>
          ) : points.value.length === 0 ? (
            <p class="muted">{t.noPoints}</p>
          ) : (
            <ul class="list">
              {shownPoints(points.value).map((p) => (
                <li class="point-row" key={p.SequenceNumber}>
                  <span class="ellipsis" title={p.Description}>
                    <Ltr>{p.Description}</Ltr>
                  </span>
                  <span class="small muted">
                    <CreatedAt created={p.Created} locale={locale} />
                  </span>
                </li>
              ))}
            </ul>
          )}
          <div class="card-buttons">
            <button
              type="button"
              class="btn btn-primary"
              disabled={!admin}
              aria-disabled={creating}
              onClick={() => !creating && void create()}
            >
              {creating ? <Spinner size={15} /> : <ArchiveRestore size={15} aria-hidden="true" />}
              {creating ? t.creatingPoint : t.createPoint}
            </button>
            <button type="button" class="btn" onClick={() => void openRestore()}>
              <ExternalLink size={15} aria-hidden="true" />
              {t.openRestore}
            </button>
          </div>
        </section>

        <section class="card" aria-labelledby="safety-promises">
          <h2 class="card-title" id="safety-promises">
            <CircleCheck size={17} class="ok-icon" aria-hidden="true" />
            {t.promises}
          </h2>
          <ul class="promise-list muted">
            {t.promiseList.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
        </section>
      </div>
    </>
  );
}

/** A restore point's time in the page's own date format, or Windows' text as it came. */
function CreatedAt({ created, locale }: { created: string; locale: string }) {
  const seconds = createdSeconds(created);
  return seconds === null ? <Ltr>{created}</Ltr> : <bdi>{formatDate(seconds, locale)}</bdi>;
}
