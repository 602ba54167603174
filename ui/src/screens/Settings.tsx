import { Code, Info, Languages, Lock, RefreshCw } from "lucide-preact";
import { LANGUAGES, fillParts } from "../i18n";
import { useShell } from "../shell";
import { PageHeader, Ltr, Spinner } from "../components/ui";
import { UpdateButton, UpdateText } from "../components/UpdateBanner";

export const VERSION = __VELOCIS_VERSION__;

export function Settings() {
  const { t, lang, setLang, admin, updates } = useShell();
  const s = updates.state;
  return (
    <>
      <PageHeader title={t.settingsTitle} />
      <section class="card">
        <h2 class="card-title">
          <Languages size={17} aria-hidden="true" />
          {t.language}
        </h2>
        <div class="lang-chips" role="group" aria-label={t.language}>
          {LANGUAGES.map((l) => (
            <button
              type="button"
              key={l.code}
              class="chip"
              lang={l.code}
              dir={l.rtl ? "rtl" : "ltr"}
              aria-pressed={lang === l.code}
              onClick={() => setLang(l.code)}
            >
              {l.name}
            </button>
          ))}
        </div>
        {lang !== "en" && lang !== "ur" && (
          <p class="small muted" style={{ marginTop: "12px" }}>
            {t.translationNote}
          </p>
        )}
      </section>

      <section class="card stack">
        <h2 class="card-title" style={{ marginBottom: 0 }}>
          <RefreshCw size={17} aria-hidden="true" />
          {t.updates}
        </h2>
        <div class="row-flex">
          {s.phase === "available" || s.phase === "installFailed" ? (
            <UpdateButton updates={updates} />
          ) : (
            <button
              type="button"
              class="btn"
              disabled={s.phase === "checking" || s.phase === "installing"}
              onClick={() => updates.check(true)}
            >
              {s.phase === "checking" ? <Spinner /> : <RefreshCw size={15} aria-hidden="true" />}
              {s.phase === "checking" ? t.checking : t.checkUpdates}
            </button>
          )}
          <span role="status">
            {s.phase === "upToDate" && s.manual && <span class="text-ok">{t.upToDate}</span>}
            {s.phase === "checkFailed" && s.manual && (
              <span class="text-bad">{fillParts(t.updateCheckFailed, { reason: <Ltr>{s.reason}</Ltr> })}</span>
            )}
            <UpdateText updates={updates} />
          </span>
        </div>
        <p class="small muted">{t.updateNote}</p>
      </section>

      <div class="grid-3">
        <section class="card">
          <h2 class="card-title">
            <Info size={17} aria-hidden="true" />
            {t.about}
          </h2>
          <p>
            {t.appName} · {t.version} <Ltr>{VERSION}</Ltr>
          </p>
          <p class="small muted" style={{ marginTop: "6px" }}>
            {admin ? t.adminOk : t.adminNo}
          </p>
        </section>
        <section class="card">
          <h2 class="card-title">
            <Lock size={17} aria-hidden="true" />
            {t.privacy}
          </h2>
          <p class="secondary">{t.privacyText}</p>
        </section>
        <section class="card">
          <h2 class="card-title">
            <Code size={17} aria-hidden="true" />
            {t.licenses}
          </h2>
          <p class="secondary">{t.licenseText}</p>
        </section>
      </div>
    </>
  );
}
