// Small building blocks shared by every screen.
import type { ComponentChildren, JSX } from "preact";
import { CircleCheck, CircleX, Info, LoaderCircle, Search, TriangleAlert } from "lucide-preact";
import { radioKeys } from "./radio";

/** Left-to-right isolated text: numbers, sizes, paths, exe names, commands, game names. */
export function Ltr({ children, class: cls }: { children: ComponentChildren; class?: string }) {
  return (
    <span dir="ltr" class={cls ? `ltr ${cls}` : "ltr"}>
      {children}
    </span>
  );
}

/**
 * The direction of a text input: its own text's (dir="auto") once it holds some; while it is
 * empty, the page's, because Chromium lays an empty dir="auto" input out left to right and
 * would show a right-to-left placeholder backwards.
 */
export function inputDir(value: string): "auto" | undefined {
  return value === "" ? undefined : "auto";
}

export type BannerKind = "warn" | "error" | "ok" | "info";

const BANNER_ICONS = { warn: TriangleAlert, error: CircleX, ok: CircleCheck, info: Info } as const;

/** A message above a screen's content; warn and error banners are announced as alerts. */
export function Banner({
  kind,
  children,
  icon,
}: {
  kind: BannerKind;
  children: ComponentChildren;
  icon?: JSX.Element;
}) {
  const Icon = BANNER_ICONS[kind];
  return (
    <div class={`banner banner-${kind}`} role={kind === "warn" || kind === "error" ? "alert" : "status"}>
      {icon ?? <Icon size={18} aria-hidden="true" />}
      <div class="banner-body">{children}</div>
    </div>
  );
}

/**
 * A switch. `disabled` is for a switch that cannot be used at all; `busy` holds one while a
 * call runs: it ignores presses but keeps focus, so a keyboard user keeps their place.
 */
export function Switch({
  checked,
  label,
  disabled,
  busy,
  describedBy,
  onChange,
}: {
  checked: boolean;
  label: string;
  disabled?: boolean;
  busy?: boolean;
  describedBy?: string;
  onChange: () => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={checked}
      aria-label={label}
      aria-describedby={describedBy}
      disabled={disabled}
      aria-disabled={busy || undefined}
      onClick={() => !busy && onChange()}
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

/**
 * A row of mutually exclusive options (a radio group): one tab stop, the chosen option; the
 * arrow keys move the choice. `disabled` holds every option while something runs.
 */
export function Segmented<T extends string | number>({
  values,
  value,
  onChange,
  render,
  label,
  labelledBy,
  disabled,
  class: cls = "segmented",
  optionClass,
}: {
  values: readonly T[];
  value: T;
  onChange: (value: T) => void;
  render: (value: T) => ComponentChildren;
  label?: string;
  labelledBy?: string;
  disabled?: boolean;
  class?: string;
  optionClass?: string;
}) {
  return (
    <div
      class={cls}
      role="radiogroup"
      aria-label={label}
      aria-labelledby={labelledBy}
      onKeyDown={disabled ? undefined : radioKeys(values, value, onChange)}
    >
      {values.map((v) => (
        <button
          type="button"
          role="radio"
          key={v}
          class={optionClass}
          aria-checked={value === v}
          tabIndex={value === v ? 0 : -1}
          disabled={disabled}
          onClick={() => onChange(v)}
        >
          {render(v)}
        </button>
      ))}
    </div>
  );
}

/** A search field with its icon; the label is also the placeholder. */
export function SearchBox({
  label,
  value,
  onChange,
  style,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  style?: Record<string, string>;
}) {
  return (
    <label class="search" style={style}>
      <Search size={15} aria-hidden="true" />
      <input
        class="input"
        type="search"
        dir={inputDir(value)}
        aria-label={label}
        placeholder={label}
        value={value}
        onInput={(e) => onChange(e.currentTarget.value)}
      />
    </label>
  );
}
