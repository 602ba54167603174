import type { ComponentChildren, JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { AppWindow, Check, Gamepad2, Plus, RefreshCw, X, Zap } from "lucide-preact";
import { api, type BoostConfig, type BoostState, type GameInfo, type LauncherProcesses } from "../commands";
import { errorText, programName } from "../format";
import { oneAtATime, useAlive, useLoad, usePoll } from "../hooks";
import { fillParts } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, Spinner, Switch, inputDir } from "../components/ui";
import {
  boostedCards,
  editorGames,
  hasExe,
  launcherWarnings,
  normalizeExe,
  pickable,
  toggleCardGame,
  withExe,
  withoutExe,
} from "./boostLogic";
import "./toolScreens.css";

const POLL_MS = 3000;

export function Boost() {
  const { t, toast } = useShell();
  const alive = useAlive();
  const [config, setConfig] = useState<BoostConfig | null>(null);
  const [state, setState] = useState<BoostState | null>(null);
  const [launchers, setLaunchers] = useState<LauncherProcesses>({});
  // Games found on the PC, null while they are looked for; none when the search failed.
  const games = useLoad(api.detectGames);
  const detected = games.value ?? (games.error !== null ? [] : null);
  const runningApps = useLoad(api.runningApps, (text) => toast(<Ltr>{text}</Ltr>));
  const running = runningApps.value ?? [];
  // The config the user last saw; changes build on it even before a re-render.
  const configRef = useRef<BoostConfig | null>(null);
  // Each save is the whole list: they reach the native side in the order they were made.
  const saveInOrder = useRef(oneAtATime());
  // Counts the user's changes, so a poll sent before a change cannot undo it on screen.
  const changes = useRef(0);
  // A run of failed reads is toasted once; the banner says the status is stale until one succeeds.
  const failing = useRef(false);
  const [stale, setStale] = useState(false);

  const showConfig = (next: BoostConfig) => {
    configRef.current = next;
    setConfig(next);
  };

  const load = async () => {
    const before = changes.current;
    try {
      const answer = await api.boostGet();
      if (!alive.current) return;
      setState(answer.state);
      setLaunchers(answer.launchers ?? {});
      if (changes.current === before) showConfig(answer.config);
      failing.current = false;
      setStale(false);
    } catch (e) {
      if (!alive.current) return;
      if (!failing.current) toast(<Ltr>{errorText(e)}</Ltr>);
      failing.current = true;
      setStale(true);
    }
  };

  const loadRunning = () => runningApps.load();

  useEffect(() => {
    void loadRunning();
    void games.load();
  }, []);
  // The state at once and then on time, while the window shows the page.
  usePoll(() => void load(), POLL_MS);

  const save = async (change: (current: BoostConfig) => BoostConfig) => {
    const current = configRef.current;
    if (!current) return;
    const next = change(current);
    changes.current += 1;
    showConfig(next);
    try {
      await saveInOrder.current(() => api.boostSet(next));
    } catch (e) {
      if (!alive.current) return;
      toast(<Ltr>{errorText(e)}</Ltr>);
      await load();
    }
  };

  const staleBanner = stale && <Banner kind="warn">{t.boostStale}</Banner>;
  if (!config) return staleBanner || null;

  const boostedName = state?.game_name ?? null;
  const notReopened = state?.not_reopened ?? [];
  const reopened = boostedName === null ? (state?.reopened ?? null) : null;
  const kept = launcherWarnings(config.close_apps, launchers, detected);
  // The list says every boosted game, the cards' ones too, so it never reads "None" beside a card marked Boosted.
  const byCard = boostedCards(config.games, detected);
  return (
    <>
      <PageHeader title={t.boostTitle} sub={t.boostSub}>
        <div class="boost-switch">
          <span class="muted">{config.enabled ? t.boostEnabled : t.boostDisabled}</span>
          <Switch
            checked={config.enabled}
            label={t.nav.boost}
            onChange={() => void save((c) => ({ ...c, enabled: !c.enabled }))}
          />
        </div>
      </PageHeader>

      {staleBanner}
      {boostedName !== null && (
        <Banner kind="ok" icon={<Zap size={18} aria-hidden="true" />}>
          {fillParts(t.boostActive, { game: <Ltr>{boostedName}</Ltr> })}
        </Banner>
      )}
      {boostedName !== null && state && <ReadBack state={state} />}
      {reopened !== null && (
        <p class="muted">
          {fillParts(t.boostLastEnded, {
            reopened: <Ltr>{reopened}</Ltr>,
            total: <Ltr>{reopened + notReopened.length}</Ltr>,
          })}
        </p>
      )}
      {reopened !== null && notReopened.length > 0 && (
        <Banner kind="warn">
          {fillParts(t.boostNotReopened, { apps: <Ltr>{notReopened.map(programName).join(", ")}</Ltr> })}
        </Banner>
      )}

      <section class="card" aria-label={t.detected}>
        <h2 class="card-title">
          <Gamepad2 size={17} aria-hidden="true" />
          {t.detected}
          {detected !== null && (
            <span class="card-title-end">
              <Ltr>{detected.length}</Ltr>
            </span>
          )}
        </h2>
        {games.error !== null && (
          <p class="small text-bad">
            {t.detectFailed} <Ltr>{games.error}</Ltr>
          </p>
        )}
        {detected === null ? (
          <p class="row-flex muted">
            <Spinner />
            {t.detecting}
          </p>
        ) : detected.length === 0 ? (
          // A failed detection found nothing; it does not say there is nothing.
          games.error === null && <p class="muted">{t.noGames}</p>
        ) : (
          <div class="game-grid">
            {detected.map((game) => (
              <GameCard
                key={`${game.launcher}:${game.exe}:${game.name}`}
                game={game}
                boosted={hasExe(config.games, game.exe)}
                onToggle={() => void save((c) => toggleCardGame(c, game.exe))}
              />
            ))}
          </div>
        )}
      </section>

      <div class="grid-2">
        <ListEditor
          title={t.games}
          placeholder={t.exePlaceholder}
          icon={<Gamepad2 size={17} aria-hidden="true" />}
          items={editorGames(config.games, detected)}
          running={running}
          onAdd={(name) => void save((c) => ({ ...c, games: withExe(c.games, name) }))}
          onRemove={(name) => void save((c) => ({ ...c, games: withoutExe(c.games, name) }))}
          onRefresh={() => void loadRunning()}
          othersListed={byCard.length > 0}
        >
          {byCard.length > 0 && (
            <p class="small muted">{fillParts(t.boostedByCard, { games: <Ltr>{byCard.join(", ")}</Ltr> })}</p>
          )}
        </ListEditor>
        <ListEditor
          title={t.closeApps}
          hint={t.closeHint}
          placeholder={t.closePlaceholder}
          icon={<AppWindow size={17} aria-hidden="true" />}
          items={config.close_apps}
          running={running}
          onAdd={(name) => void save((c) => ({ ...c, close_apps: withExe(c.close_apps, name) }))}
          onRemove={(name) => void save((c) => ({ ...c, close_apps: withoutExe(c.close_apps, name) }))}
          onRefresh={() => void loadRunning()}
        >
          {kept.map((warning) => (
            <Banner kind="warn" key={warning.app}>
              {fillParts(t.launcherKept, {
                app: <Ltr>{warning.app}</Ltr>,
                games: <Ltr>{warning.games.join(", ")}</Ltr>,
              })}
            </Banner>
          ))}
        </ListEditor>
      </div>
    </>
  );
}

/** Name of a priority class as Windows reports it (HIGH_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS). */
function priorityName(t: ReturnType<typeof useShell>["t"], priority: number): JSX.Element | string {
  if (priority === 0x80) return t.priorityHigh;
  if (priority === 0x20) return t.priorityNormal;
  return <Ltr>{`0x${priority.toString(16)}`}</Ltr>;
}

/** What Windows answers while the game is boosted, not what Velocis asked for. */
function ReadBack({ state }: { state: BoostState }) {
  const { t } = useShell();
  const ms = (value: number | null) => (value === null ? t.boostUnread : <Ltr>{value.toFixed(3)}</Ltr>);
  return (
    <section class="card" aria-label={t.boostReadBack} data-testid="boost-readback">
      <h2 class="card-title">
        <Zap size={17} aria-hidden="true" />
        {t.boostReadBack}
      </h2>
      <ul class="readback-list">
        <li>
          {fillParts(t.boostPriority, {
            priority: state.priority_class === null ? t.boostUnread : priorityName(t, state.priority_class),
          })}
        </li>
        <li>{fillParts(t.boostTimer, { before: ms(state.timer_before_ms), during: ms(state.timer_during_ms) })}</li>
        {state.throttling_exempt !== null && <li>{state.throttling_exempt ? t.boostEcoQos : t.boostEcoQosRefused}</li>}
        {state.closed.length > 0 && (
          <li>{fillParts(t.boostClosedNow, { apps: <Ltr>{state.closed.map(programName).join(", ")}</Ltr> })}</li>
        )}
      </ul>
      <p class="small muted">{t.boostWindowsDecides}</p>
    </section>
  );
}

function GameCard({ game, boosted, onToggle }: { game: GameInfo; boosted: boolean; onToggle: () => void }) {
  const { t } = useShell();
  const initial = ([...game.name][0] ?? "?").toUpperCase();
  return (
    <article class={`game-card${boosted ? " boosted" : ""}`} aria-label={game.name}>
      <div class="game-card-top">
        <span class="game-icon" aria-hidden="true">
          {initial}
        </span>
        <span class="badge">
          <Ltr>{game.launcher}</Ltr>
        </span>
      </div>
      {/* Left to right as a whole box, so a long name is cut at its end in both directions. */}
      <strong class="ellipsis ltr-box" dir="ltr" title={game.name}>
        {game.name}
      </strong>
      <span class="small muted ellipsis ltr-box" dir="ltr" title={game.exe}>
        {game.exe}
      </span>
      <button
        type="button"
        class={`btn btn-small${boosted ? " btn-primary" : ""}`}
        aria-pressed={boosted}
        onClick={onToggle}
      >
        {boosted ? <Check size={15} aria-hidden="true" /> : <Plus size={15} aria-hidden="true" />}
        {boosted ? t.boosted : t.addToBoost}
      </button>
    </article>
  );
}

interface EditorProps {
  title: string;
  hint?: string;
  placeholder: string;
  icon: JSX.Element;
  items: string[];
  running: string[];
  onAdd(name: string): void;
  onRemove(name: string): void;
  onRefresh(): void;
  /** Notes about the listed items, under the list. */
  children?: ComponentChildren;
  /** The notes name more of the list's kind, so an empty list does not read "None". */
  othersListed?: boolean;
}

function ListEditor({
  title,
  hint,
  placeholder,
  icon,
  items,
  running,
  onAdd,
  onRemove,
  onRefresh,
  children,
  othersListed = false,
}: EditorProps) {
  const { t } = useShell();
  const [text, setText] = useState("");
  // The running app chosen in the picker: arrow keys only move the choice; Enter or Add adds it.
  const [picked, setPicked] = useState("");
  // After a tag's removal the focus goes to the tag that took its place, or to the input.
  const [removedAt, setRemovedAt] = useState<number | null>(null);
  const tagsRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (removedAt === null) return;
    const buttons = tagsRef.current?.querySelectorAll<HTMLButtonElement>(".tag-remove");
    (buttons?.[removedAt] ?? inputRef.current)?.focus();
    setRemovedAt(null);
  }, [items]);
  const add = (input: string) => {
    const name = normalizeExe(input);
    if (name) onAdd(name);
  };
  const addPicked = () => {
    if (picked) add(picked);
    setPicked("");
  };
  return (
    <section class="card editor" aria-label={title}>
      <h2 class="card-title">
        {icon}
        {title}
      </h2>
      {hint && <p class="small muted">{hint}</p>}
      <div class="tags" ref={tagsRef}>
        {items.length === 0
          ? !othersListed && <span class="muted">{t.none}</span>
          : items.map((item, index) => (
              <span class="tag" key={item}>
                <Ltr>{item}</Ltr>
                <button
                  type="button"
                  class="tag-remove"
                  aria-label={`${t.remove} ${item}`}
                  onClick={() => {
                    setRemovedAt(index);
                    onRemove(item);
                  }}
                >
                  <X size={14} aria-hidden="true" />
                </button>
              </span>
            ))}
      </div>
      {children}
      <form
        class="editor-row"
        onSubmit={(e) => {
          e.preventDefault();
          addPicked();
          add(text);
          setText("");
        }}
      >
        <input
          ref={inputRef}
          class="input"
          dir={inputDir(text)}
          aria-label={title}
          placeholder={placeholder}
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
        />
        <button type="submit" class="btn btn-small" disabled={text.trim() === "" && picked === ""}>
          <Plus size={15} aria-hidden="true" />
          {t.add}
        </button>
      </form>
      <div class="editor-row">
        <select
          class="input"
          aria-label={t.pickRunning}
          value={picked}
          onChange={(e) => setPicked(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            addPicked();
          }}
        >
          <option value="">{t.pickRunning}</option>
          {pickable(running, items).map((name) => (
            <option key={name} value={name} dir="ltr">
              {name}
            </option>
          ))}
        </select>
        <button type="button" class="icon-btn" aria-label={t.refresh} title={t.refresh} onClick={onRefresh}>
          <RefreshCw size={15} aria-hidden="true" />
        </button>
      </div>
    </section>
  );
}
