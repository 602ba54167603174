import { useEffect, useState } from "preact/hooks";
import { Copy, Minus, Square, X, Zap } from "lucide-preact";
import { appWindow } from "../bridge";
import { listen } from "../commands";
import { useShell } from "../shell";
import { followWindowState } from "./windowState";

/** The window's own title bar: always left to right, a drag region with three buttons. */
export function TitleBar() {
  const { t } = useShell();
  // What the window says it is: it tells the page after every change, whoever made it.
  const [maximized, setMaximized] = useState(false);
  useEffect(
    () => followWindowState({ state: () => appWindow.state(), listen: (h) => listen("window-state", h) }, setMaximized),
    [],
  );
  const toggle = () => void appWindow.toggleMaximize();
  const onBar = (e: MouseEvent) => !(e.target as Element).closest("button");
  return (
    <header
      class="titlebar"
      dir="ltr"
      data-drag-region
      onMouseDown={(e) => {
        if (e.button === 0 && e.detail === 1 && onBar(e)) void appWindow.startDrag();
      }}
      onDblClick={(e) => {
        if (onBar(e)) toggle();
      }}
    >
      <div class="titlebar-brand">
        <Zap size={15} aria-hidden="true" />
        <span>{t.appName}</span>
      </div>
      <div class="titlebar-space" />
      <button
        type="button"
        class="titlebar-button"
        aria-label={t.minimize}
        title={t.minimize}
        onClick={() => void appWindow.minimize()}
      >
        <Minus size={16} aria-hidden="true" />
      </button>
      <button
        type="button"
        class="titlebar-button"
        aria-label={t.maximize}
        title={t.maximize}
        data-window-state={maximized ? "maximized" : "normal"}
        onClick={toggle}
      >
        {maximized ? <Copy size={13} aria-hidden="true" /> : <Square size={13} aria-hidden="true" />}
      </button>
      <button
        type="button"
        class="titlebar-button close"
        aria-label={t.close}
        title={t.close}
        onClick={() => void appWindow.close()}
      >
        <X size={17} aria-hidden="true" />
      </button>
    </header>
  );
}
