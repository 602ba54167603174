import { useState } from "preact/hooks";
import { ShieldAlert } from "lucide-preact";
import { appWindow } from "../bridge";
import { useAlive } from "../hooks";
import { restartAsAdmin, type RestartSaid } from "../limitedMode";
import { useShell } from "../shell";
import { Banner, Ltr } from "./ui";

/** Shown while Velocis runs without administrator rights, with the way to get them. */
export function LimitedModeNotice() {
  const { t } = useShell();
  const alive = useAlive();
  const [asking, setAsking] = useState(false);
  const [said, setSaid] = useState<RestartSaid | null>(null);
  const restart = async () => {
    setAsking(true);
    setSaid(null);
    const answer = await restartAsAdmin(appWindow.restartAsAdmin, t);
    if (!alive.current) return;
    setAsking(false);
    setSaid(answer);
  };
  return (
    <Banner kind="warn">
      {t.notAdmin}
      <div class="row-flex">
        <button type="button" class="btn btn-small" aria-disabled={asking} onClick={() => !asking && void restart()}>
          <ShieldAlert size={15} aria-hidden="true" />
          {t.restartAsAdmin}
        </button>
      </div>
      {said && (
        <p role="status">
          {said.said}
          {said.detail !== null && (
            <>
              {" "}
              <Ltr>{said.detail}</Ltr>
            </>
          )}
        </p>
      )}
    </Banner>
  );
}
