// Small building blocks shared by every screen.
import type { ComponentChildren, JSX } from "preact";
import { CircleCheck, CircleX, Info, LoaderCircle, TriangleAlert } from "lucide-preact";

/** Left-to-right isolated text: numbers, sizes, paths, exe names, commands, game names. */
export function Ltr({ children, class: cls }: { children: ComponentChildren; class?: string }) {
  return (
    <span dir="ltr" class={cls ? `ltr ${cls}` : "ltr"}>
      {children}
    </span>
  );
}

export type BannerKind = "warn" | "error" | "ok" | "info";

const BANNER_ICONS = { warn: TriangleAlert, error: CircleX, ok: CircleCheck, info: Info } as const;

/** A message above a screen's content; warn and error banners are announced as alerts. */
export function Banner({ kind, children, icon }: { kind: BannerKind; children: ComponentChildren; icon?: JSX.Element }) {
  const Icon = BANNER_ICONS[kind];
  return (
    <div class={`banner banner-${kind}`} role={kind === "warn" || kind === "error" ? "alert" : "status"}>
      {icon ?? <Icon size={18} aria-hidden="true" />}
      <div class="banner-body">{children}</div>
    </div>
  );
}

export function Switch({
  checked,
  label,
  disabled,
  onChange,
}: {
  checked: boolean;
  label: string;
  disabled?: boolean;
  onChange: () => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={onChange}
    />
  );
}

export function PageHeader({ title, sub, children }: { title: string; sub?: string; children?: ComponentChildren }) {
  return (
    <header class="page-header">
      <div class="page-header-text">
        <h1>{title}</h1>
        {sub && <p>{sub}</p>}
      </div>
      {children && <div class="page-header-end">{children}</div>}
    </header>
  );
}

export function Spinner({ size = 16 }: { size?: number }) {
  return <LoaderCircle size={size} class="spin" aria-hidden="true" />;
}
