import type { ComponentType } from "preact";
import { Activity, Gauge, House, Power, Rocket, Settings, ShieldCheck, Sparkles, Undo2, Zap } from "lucide-preact";
import { fill } from "../i18n";
import { PAGES, type PageId, useShell } from "../shell";

const ICONS: Record<PageId, ComponentType<{ size?: number; "aria-hidden"?: "true" }>> = {
  home: House,
  optimize: Gauge,
  boost: Rocket,
  fps: Activity,
  cleanup: Sparkles,
  startup: Power,
  safety: ShieldCheck,
  settings: Settings,
};

export function Sidebar({ page, onRevertAll }: { page: PageId; onRevertAll: () => void }) {
  const { t, tweaks, admin, boosting, go } = useShell();
  const applied = tweaks.filter((tw) => tw.applied).length;
  return (
    <aside class="sidebar">
      <div class="brand">
        <div class="brand-logo">
          <Zap size={20} aria-hidden="true" />
        </div>
        <div>
          <div class="brand-name">{t.appName.toUpperCase()}</div>
          <div class="brand-tagline">{t.tagline}</div>
        </div>
      </div>
      <nav class="stack" style={{ gap: "2px" }}>
        {PAGES.map((id) => {
          const Icon = ICONS[id];
          return (
            <button
              type="button"
              key={id}
              class="nav-item"
              aria-current={page === id ? "page" : undefined}
              onClick={() => go(id)}
            >
              <Icon size={18} aria-hidden="true" />
              <span class="nav-label">{t.nav[id]}</span>
              {id === "optimize" && applied > 0 && (
                <span class="pill" dir="ltr">
                  {applied}
                </span>
              )}
              {id === "boost" && boosting && (
                <span
                  class="pill pill-live"
                  role="img"
                  aria-label={fill(t.boostActive, { game: boosting })}
                  title={fill(t.boostActive, { game: boosting })}
                >
                  <Zap size={12} aria-hidden="true" />
                </span>
              )}
            </button>
          );
        })}
      </nav>
      <div class="sidebar-bottom">
        <div class="admin-chip">
          <span class={admin ? "dot dot-ok" : "dot dot-warn"} />
          <span>{admin ? t.adminOk : t.adminNo}</span>
        </div>
        <button type="button" class="btn btn-danger" disabled={applied === 0} onClick={onRevertAll}>
          <Undo2 size={16} aria-hidden="true" />
          {t.revertAll}
        </button>
      </div>
    </aside>
  );
}
