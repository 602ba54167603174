import { Download } from "lucide-preact";
import { fill, fillParts } from "../i18n";
import { useShell } from "../shell";
import type { Updates } from "../useUpdates";
import { Banner, Ltr } from "./ui";

/** Text of an update in progress or found; shared by the banner and Settings. */
export function UpdateText({ updates }: { updates: Updates }) {
  const { t } = useShell();
  const s = updates.state;
  if (s.phase === "installing") return <>{fill(t.updating, { percent: s.percent ?? "–" })}</>;
  if (s.phase === "installFailed") return <>{t.updateFailed}</>;
  if (s.phase === "available") return <>{fillParts(t.updateAvailable, { version: <Ltr>{s.update.version}</Ltr> })}</>;
  return null;
}

export function UpdateButton({ updates }: { updates: Updates }) {
  const { t } = useShell();
  const phase = updates.state.phase;
  if (phase !== "available" && phase !== "installFailed") return null;
  return (
    <button type="button" class="btn btn-primary btn-small" onClick={updates.install}>
      <Download size={15} aria-hidden="true" />
      {t.updateInstall}
    </button>
  );
}

export function UpdateBanner({ updates }: { updates: Updates }) {
  const phase = updates.state.phase;
  if (phase !== "available" && phase !== "installing" && phase !== "installFailed") return null;
  return (
    <Banner kind="info">
      <div class="row-flex" style={{ justifyContent: "space-between" }}>
        <span>
          <UpdateText updates={updates} />
        </span>
        <UpdateButton updates={updates} />
      </div>
    </Banner>
  );
}
