import type { ComponentChild, ComponentType } from "preact";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { api, listen, type RestoreStatus, type SystemScan, type TweakStatus } from "./commands";
import { applyWithRestoreDialog, restartDue as madeRestartDue, type RestoreChoice } from "./applyFlow";
import { errorText } from "./format";
import { afterFirstScreen, firstScan, scannedYet } from "./firstScreen";
import {
  STORAGE_KEY,
  detectLanguage,
  fillParts,
  language,
  loadLanguage,
  loadScreenTexts,
  tableFor,
  type LangCode,
} from "./i18n";
import { type PageId, type Shell, ShellContext } from "./shell";
import { useUpdates } from "./useUpdates";
import { Banner, Ltr } from "./components/ui";
import type { ConfirmQuestion } from "./components/ConfirmDialog";
import { useFocusReturn } from "./components/focusReturn";
import { LimitedModeNotice } from "./components/LimitedModeNotice";
import { Sidebar } from "./components/Sidebar";
import { TitleBar } from "./components/TitleBar";
import { Toast } from "./components/Toast";
import { dropToast, pushToast, type ToastMessage } from "./components/toastQueue";
import { lazyScreen } from "./lazyScreen";
import { Home } from "./screens/Home";
import { programName } from "./format";

type Later = typeof import("./components/later");
const loadLater = () => import("./components/later");

const LATER = {
  optimize: lazyScreen(() => import("./screens/Optimize").then((m) => m.Optimize)),
  boost: lazyScreen(() => import("./screens/Boost").then((m) => m.Boost)),
  fps: lazyScreen(() => import("./screens/Fps").then((m) => m.Fps)),
  cleanup: lazyScreen(() => import("./screens/Cleanup").then((m) => m.Cleanup)),
  startup: lazyScreen(() => import("./screens/Startup").then((m) => m.Startup)),
  safety: lazyScreen(() => import("./screens/Safety").then((m) => m.Safety)),
  settings: lazyScreen(() => import("./screens/Settings").then((m) => m.Settings)),
};

const SCREENS: Record<PageId, ComponentType> = {
  home: Home,
  optimize: LATER.optimize.Screen,
  boost: LATER.boost.Screen,
  fps: LATER.fps.Screen,
  cleanup: LATER.cleanup.Screen,
  startup: LATER.startup.Screen,
  safety: LATER.safety.Screen,
  settings: LATER.settings.Screen,
};

function storedLanguage(): string | null {
  try {
    return localStorage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
}

export function startLanguage(): LangCode {
  return detectLanguage(storedLanguage(), navigator.languages, navigator.language);
}

interface PendingRestore {
  status: RestoreStatus;
  resolve: (choice: RestoreChoice) => void;
}

interface PendingConfirm {
  question: ConfirmQuestion;
  resolve: (yes: boolean) => void;
}

export function App() {
  // The start language's table is loaded before the first render (main.tsx).
  const [lang, setLangNow] = useState<LangCode>(startLanguage);
  const setLang = useCallback((code: LangCode) => {
    loadLanguage(code).then(
      () => setLangNow(code),
      (e) => toast(errorText(e)),
    );
  }, []);
  const [page, setPage] = useState<{ id: PageId; visit: number }>({ id: "home", visit: 0 });
  const [tweaks, setTweaks] = useState<TweakStatus[]>([]);
  const [info, setInfo] = useState<SystemScan | null>(scannedYet);
  const [admin, setAdmin] = useState(true);
  const [boosting, setBoosting] = useState<string | null>(null);
  const [toasts, setToasts] = useState<ToastMessage[]>([]);
  const toastSeq = useRef(0);
  const [restore, setRestore] = useState<PendingRestore | null>(null);
  const [confirming, setConfirming] = useState<PendingConfirm | null>(null);
  const [reverting, setReverting] = useState(false);
  const [closing, setClosing] = useState(false);
  const skipRestore = useRef(false);
  const mainRef = useRef<HTMLElement>(null);
  const updates = useUpdates();
  const [later, setLater] = useState<Later | null>(null);
  // Settles once the dialogs' script is here; a dialog opens only then.
  const openLater = useCallback(() => Promise.all([loadLater(), loadScreenTexts()]).then(([m]) => setLater(m)), []);
  const modal = restore !== null || confirming !== null;
  useFocusReturn(modal);
  // Revert all disables its own button once nothing is left to revert.
  useFocusReturn(reverting);

  const t = tableFor(lang);
  const tRef = useRef(t);
  tRef.current = t;

  useLayoutEffect(() => {
    const root = document.documentElement;
    root.lang = language(lang).tag;
    root.dir = language(lang).rtl ? "rtl" : "ltr";
    try {
      localStorage.setItem(STORAGE_KEY, lang);
    } catch {
      // Without storage the choice lasts until the page is reloaded.
    }
  }, [lang]);

  const toast = useCallback((message: ComponentChild) => {
    const seq = ++toastSeq.current;
    setToasts((queue) => pushToast(queue, message, seq));
  }, []);

  const refreshTweaks = useCallback(async () => {
    try {
      setTweaks(await api.listTweaks());
    } catch (e) {
      toast(errorText(e));
    }
  }, [toast]);

  const tweaksRef = useRef(tweaks);
  tweaksRef.current = tweaks;
  const [restartDue, setRestartDue] = useState(false);
  const apply = useCallback(
    (ids: string[]) => {
      const before = tweaksRef.current;
      return applyWithRestoreDialog(ids, {
        applyTweaks: api.applyTweaks,
        enableProtection: api.enableProtection,
        askRestore: async (status) => {
          try {
            await openLater();
          } catch (e) {
            toast(errorText(e));
            return "cancel";
          }
          return new Promise<RestoreChoice>((resolve) => setRestore({ status, resolve }));
        },
        getSkipRestore: () => skipRestore.current,
        setSkipRestore: () => {
          skipRestore.current = true;
        },
        toast,
        refreshTweaks,
      }).then((result) => {
        if (result && madeRestartDue(before, result)) setRestartDue(true);
        return result;
      });
    },
    [toast, refreshTweaks, openLater],
  );

  const go = useCallback((id: PageId) => {
    setPage((p) => ({ id, visit: p.visit + 1 }));
    mainRef.current?.scrollTo({ top: 0 });
  }, []);

  // Before the first paint: an effect would wait for it, and a scan that came during the first
  // render would miss the first frame.
  useLayoutEffect(() => {
    firstScan().then(setInfo, (e) => toast(errorText(e)));
  }, []);

  useEffect(() => {
    void refreshTweaks();
    api.isAdmin().then(setAdmin, () => {});
    void afterFirstScreen().then(() => {
      for (const screen of Object.values(LATER)) void screen.preload();
      openLater().catch(() => {});
      api.boostGet().then(
        (b) => setBoosting(b.state.game_name),
        () => {},
      );
      updates.check(false);
    });
    const stopClosing = listen("closing", () => setClosing(true));
    const stopBoost = listen("boost-event", (event) => {
      const t = tRef.current;
      const game = <Ltr>{event.game}</Ltr>;
      if (event.type === "Started") {
        setBoosting(event.game);
        toast(fillParts(t.boostStarted, { game, closed: <Ltr>{event.closed ?? 0}</Ltr> }));
      } else if (event.type === "Ended") {
        setBoosting(null);
        const missing = (event.not_reopened ?? []).map(programName).join(", ");
        toast(
          <>
            {fillParts(t.boostEnded, { game, reopened: <Ltr>{event.reopened ?? 0}</Ltr> })}
            {missing && <> {fillParts(t.boostNotReopened, { apps: <Ltr>{missing}</Ltr> })}</>}
          </>,
        );
      }
    });
    return () => {
      stopClosing();
      stopBoost();
    };
  }, []);

  // Our own dialog, not confirm(): the browser's box may open behind the elevated window.
  const confirm = useCallback(
    async (question: ConfirmQuestion) => {
      try {
        await openLater();
      } catch (e) {
        toast(errorText(e));
        return false;
      }
      return new Promise<boolean>((resolve) => setConfirming({ question, resolve }));
    },
    [openLater, toast],
  );

  const revertAll = useCallback(async () => {
    const t = tRef.current;
    if (!(await confirm({ title: t.revertAllTitle, text: t.revertAllConfirm, proceed: t.revertAll }))) return;
    setReverting(true);
    try {
      await api.revertAll();
      toast(tRef.current.reverted);
    } catch (e) {
      toast(errorText(e));
    }
    await refreshTweaks();
    setReverting(false);
  }, [confirm, toast, refreshTweaks]);

  const shell: Shell = useMemo(
    () => ({
      lang,
      t,
      locale: language(lang).locale,
      setLang,
      info,
      tweaks,
      admin,
      boosting,
      refreshTweaks,
      apply,
      toast,
      go,
      updates,
      restartDue,
      confirm,
    }),
    [lang, t, info, tweaks, admin, boosting, refreshTweaks, apply, toast, go, updates, restartDue, confirm],
  );

  const Screen = SCREENS[page.id];
  return (
    <ShellContext.Provider value={shell}>
      {/* While a dialog is open nothing behind it can be focused, clicked or read. */}
      <div class="shell" inert={modal}>
        {/* First in the tab order, shown only while focused: past the title bar and the sidebar. */}
        <button type="button" class="skip-link" onClick={() => mainRef.current?.focus()}>
          {t.skipToContent}
        </button>
        <TitleBar />
        <Sidebar page={page.id} onRevertAll={() => void revertAll()} />
        <main class="main" ref={mainRef} tabIndex={-1}>
          <div class="content">
            {closing && <Banner kind="info">{t.closingAfterRestorePoint}</Banner>}
            {later && <later.UpdateBanner updates={updates} />}
            {!admin && page.id !== "settings" && <LimitedModeNotice />}
            <Screen key={page.visit} />
          </div>
        </main>
      </div>
      <Toast toast={toasts[0] ?? null} onDismiss={(seq) => setToasts((queue) => dropToast(queue, seq))} />
      {restore && later && (
        <later.RestoreDialog
          status={restore.status}
          onChoice={(choice) => {
            setRestore(null);
            restore.resolve(choice);
          }}
        />
      )}
      {confirming && later && (
        <later.ConfirmDialog
          question={confirming.question}
          onAnswer={(yes) => {
            setConfirming(null);
            confirming.resolve(yes);
          }}
        />
      )}
    </ShellContext.Provider>
  );
}
