import type { ComponentType } from "preact";
import { useState } from "preact/hooks";
import { Copy, Crosshair, Eye, HardDrive, Layers, Palette, Wifi, Zap } from "lucide-preact";
import { api, PRESETS, TWEAK_CATEGORIES, type Preset, type TweakCategory, type TweakStatus } from "../commands";
import { errorText, failureText } from "../format";
import { useAlive } from "../hooks";
import { fill, fillParts, tweakDesc, tweakName } from "../i18n";
import { decodeShareCode, encodeShareCode } from "../shareCode";
import { useShell } from "../shell";
import { lockedWithoutAdmin, presetsApplying, visibleTweaks } from "./optimizeLogic";
import { Banner, Ltr, PageHeader, SearchBox, Switch, inputDir } from "../components/ui";
import "./optimize.css";

export const CATEGORY_ICONS: Record<TweakCategory, ComponentType<{ size?: number; "aria-hidden"?: "true" }>> = {
  Fps: Crosshair,
  Power: Zap,
  Background: Layers,
  Privacy: Eye,
  Visuals: Palette,
  Network: Wifi,
  Storage: HardDrive,
};

/** The tweak id being switched, "preset" for a preset or an import, or null. */
type Busy = string | null;

export function Optimize() {
  const { t, lang, info, tweaks, apply, refreshTweaks, toast, restartDue } = useShell();
  const alive = useAlive();
  const [category, setCategory] = useState<TweakCategory | "all">("all");
  const [search, setSearch] = useState("");
  const [busy, setBusy] = useState<Busy>(null);
  const [importText, setImportText] = useState("");

  const applied = tweaks.filter((tw) => tw.applied);
  const appliedIds = new Set(applied.map((tw) => tw.id));
  const visible = visibleTweaks(tweaks, category, search, lang);
  const appliedToast = (count: number) => toast(fillParts(t.appliedCount, { count: <Ltr>{count}</Ltr> }));
  const done = () => alive.current && setBusy(null);

  // Nothing left to apply needs no call: an empty apply would only create a restore point.
  const applyMissing = async (ids: string[]) => {
    const missing = ids.filter((id) => !appliedIds.has(id));
    if (missing.length === 0) return { restore: null, applied: [], failed: [] };
    return apply(missing);
  };

  // The recorded prior stays, so revert still puts back what stood before the first apply.
  const applyAgain = async (tw: TweakStatus) => {
    setBusy(tw.id);
    try {
      await api.reapplyTweak(tw.id);
    } catch (e) {
      toast(<Ltr>{errorText(e)}</Ltr>);
    }
    await refreshTweaks();
    done();
  };

  const toggle = async (tw: TweakStatus) => {
    setBusy(tw.id);
    try {
      if (tw.applied) {
        await api.revertTweak(tw.id);
        await refreshTweaks();
      } else {
        const r = await apply([tw.id]);
        const first = r?.failed[0];
        if (first)
          toast(
            <>
              {tweakName(tw, lang)}: <Ltr>{failureText(first[0], first[1])}</Ltr>
            </>,
          );
      }
    } catch (e) {
      toast(<Ltr>{errorText(e)}</Ltr>);
      await refreshTweaks();
    }
    done();
  };

  const applyPreset = async (preset: Preset) => {
    setBusy("preset");
    try {
      const r = await applyMissing(await api.presetIds(preset));
      if (r) appliedToast(r.applied.length);
    } catch (e) {
      toast(<Ltr>{errorText(e)}</Ltr>);
    }
    done();
  };

  const copy = async () => {
    const code = encodeShareCode(applied.map((tw) => tw.id));
    try {
      await navigator.clipboard.writeText(code);
      toast(t.copied);
    } catch {
      setImportText(code);
    }
  };

  const importCode = async () => {
    const ids = decodeShareCode(importText, new Set(tweaks.map((tw) => tw.id)));
    if (!ids) {
      toast(t.badCode);
      return;
    }
    setBusy("preset");
    const r = await applyMissing(ids);
    done();
    if (r && alive.current) {
      appliedToast(r.applied.length);
      setImportText("");
    }
  };

  const counts = (c: TweakCategory | "all") =>
    c === "all" ? tweaks.length : tweaks.filter((tw) => tw.category === c).length;

  return (
    <>
      <PageHeader title={t.optTitle} sub={t.optSub}>
        <span class="badge badge-accent">
          {fillParts(t.activeCount, { active: <Ltr>{applied.length}</Ltr>, total: <Ltr>{tweaks.length}</Ltr> })}
        </span>
      </PageHeader>
      {restartDue && <Banner kind="info">{t.restartNeeded}</Banner>}

      <section class="card action-card">
        <div class="row-flex">
          <span class="secondary">{t.applyPreset}</span>
          {PRESETS.map((p) => (
            <button
              type="button"
              key={p}
              class="btn btn-small"
              disabled={info === null}
              aria-disabled={busy !== null}
              onClick={() => busy === null && void applyPreset(p)}
            >
              {t.presets[p]}
            </button>
          ))}
        </div>
        <div class="share">
          <button
            type="button"
            class="btn btn-ghost btn-small"
            disabled={applied.length === 0}
            onClick={() => void copy()}
          >
            <Copy size={15} aria-hidden="true" />
            {t.copyCode}
          </button>
          <input
            class="input"
            dir={inputDir(importText)}
            aria-label={t.shareCode}
            placeholder={t.importPlaceholder}
            value={importText}
            onInput={(e) => setImportText(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && importText.trim() && busy === null) void importCode();
            }}
          />
          <button
            type="button"
            class="btn btn-small"
            disabled={!importText.trim()}
            aria-disabled={busy !== null}
            onClick={() => busy === null && void importCode()}
          >
            {t.importCode}
          </button>
        </div>
      </section>

      <div class="row-flex">
        {(["all", ...TWEAK_CATEGORIES] as const).map((c) => (
          <button type="button" key={c} class="chip" aria-pressed={category === c} onClick={() => setCategory(c)}>
            {c === "all" ? t.all : t.categories[c]}
            <span class="chip-count" dir="ltr">
              {counts(c)}
            </span>
          </button>
        ))}
        <SearchBox label={t.search} value={search} onChange={setSearch} />
      </div>

      {TWEAK_CATEGORIES.map((c) => {
        const rows = visible.filter((tw) => tw.category === c);
        if (rows.length === 0) return null;
        const Icon = CATEGORY_ICONS[c];
        return (
          <section key={c} class="stack" aria-label={t.categories[c]}>
            <h2 class="section-title upper">
              <Icon size={15} aria-hidden="true" />
              {t.categories[c]}
            </h2>
            {rows.map((tw) => (
              <TweakCard
                key={tw.id}
                tweak={tw}
                busy={busy !== null}
                onToggle={() => void toggle(tw)}
                onApplyAgain={() => busy === null && void applyAgain(tw)}
              />
            ))}
          </section>
        );
      })}
    </>
  );
}

function TweakCard({
  tweak,
  busy,
  onToggle,
  onApplyAgain,
}: {
  tweak: TweakStatus;
  busy: boolean;
  onToggle: () => void;
  onApplyAgain: () => void;
}) {
  const { t, lang, locale, info, admin } = useShell();
  const name = tweakName(tweak, lang);
  const locked = lockedWithoutAdmin(tweak, admin);
  const lockedId = `needs-admin-${tweak.id}`;
  const presets = info && presetsApplying(tweak, info.class);
  return (
    <article class={`card tweak${tweak.applied ? " applied" : ""}`}>
      <div class="tweak-main">
        <h3>{name}</h3>
        <p>{tweakDesc(tweak, lang)}</p>
        <div class="badges">
          {tweak.risk === "Low" ? (
            <span class="badge badge-ok">{t.riskLow}</span>
          ) : (
            <span class="badge badge-warn">{t.riskMedium}</span>
          )}
          {tweak.needs_restart && <span class="badge badge-info">{t.needsRestart}</span>}
          {tweak.preset === null ? (
            <span class="badge">{t.fixOnly}</span>
          ) : (
            info?.class !== undefined &&
            tweak.recommended_for.includes(info.class) && <span class="badge badge-accent">{t.recommended}</span>
          )}
          {tweak.preset !== null && presets && (
            <span class="badge">
              {presets.length > 0
                ? fill(t.inPresets, {
                    presets: new Intl.ListFormat(locale, { type: "conjunction" }).format(
                      presets.map((p) => t.presets[p]),
                    ),
                  })
                : t.inNoPreset}
            </span>
          )}
          {tweak.policy && <span class="badge badge-info">{t.policyManaged}</span>}
          {locked && (
            <span class="badge badge-warn" id={lockedId}>
              {t.tweakNeedsAdmin}
            </span>
          )}
          {tweak.applied && tweak.drift === "Unreadable" && <span class="badge">{t.driftUnreadable}</span>}
        </div>
        {tweak.applied && tweak.drift === "Changed" && (
          <div class="row-flex">
            <span class="badge badge-warn">{t.driftChanged}</span>
            <button type="button" class="btn btn-small" aria-disabled={busy} onClick={onApplyAgain}>
              {t.applyAgain}
            </button>
          </div>
        )}
      </div>
      <Switch
        checked={tweak.applied}
        label={name}
        disabled={locked}
        describedBy={locked ? lockedId : undefined}
        busy={busy}
        onChange={onToggle}
      />
    </article>
  );
}
