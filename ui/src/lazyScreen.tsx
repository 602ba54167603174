// Home is part of the first script; every other screen is a script of its own, so the first
// screen does not wait for the code of screens it does not show. They are fetched once Home has what
// it waits for (`preload`), or at once when one is opened before that, with the rest of the English
// texts.
import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import { errorText } from "./format";
import { loadScreenTexts } from "./i18n";
import { useShell } from "./shell";
import { Banner, Spinner } from "./components/ui";

export interface LazyScreen {
  Screen: ComponentType;
  /** Fetches the screen's script; settles either way (a failure shows when the screen opens). */
  preload: () => Promise<void>;
}

type Loaded = { ok: ComponentType } | { err: unknown };

export function lazyScreen(load: () => Promise<ComponentType>): LazyScreen {
  let loaded: Loaded | null = null;
  let pending: Promise<void> | null = null;
  const preload = () =>
    (pending ??= Promise.all([load(), loadScreenTexts()]).then(
      ([ok]) => {
        loaded = { ok };
      },
      (err: unknown) => {
        loaded = { err };
      },
    ));

  function Screen() {
    const { t } = useShell();
    const [attempt, setAttempt] = useState(0);
    const [, setSettled] = useState(0);
    useEffect(() => {
      if (loaded) return;
      let live = true;
      void preload().then(() => live && setSettled((n) => n + 1));
      return () => {
        live = false;
      };
    }, [attempt]);
    if (!loaded) return <Spinner size={20} />;
    if ("ok" in loaded) {
      const Loaded = loaded.ok;
      return <Loaded />;
    }
    const failed = loaded.err;
    return (
      <Banner kind="error">
        {errorText(failed)}{" "}
        <button
          type="button"
          class="btn btn-small"
          onClick={() => {
            // A script that failed to arrive is asked for again, not remembered as missing.
            loaded = null;
            pending = null;
            setAttempt((n) => n + 1);
          }}
        >
          {t.retry}
        </button>
      </Banner>
    );
  }
  return { Screen, preload };
}
