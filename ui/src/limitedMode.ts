// What the limited-mode notice says after its "Restart as administrator" button.
import { errorText } from "./format";
import type { Table } from "./i18n";

/** The notice's line under the button; `detail` is the host's own text, shown left to right. */
export interface RestartSaid {
  said: string;
  detail: string | null;
}

/** Asks the window to restart elevated; null once it did (this window is closing). */
export async function restartAsAdmin(ask: () => Promise<boolean>, t: Table): Promise<RestartSaid | null> {
  try {
    return (await ask()) ? null : { said: t.restartAsAdminDeclined, detail: null };
  } catch (e) {
    return { said: t.restartAsAdminFailed, detail: errorText(e) };
  }
}
