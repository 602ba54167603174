import { useEffect, useRef, useState } from "preact/hooks";
import { RefreshCw, Search } from "lucide-preact";
import { api, type ProgramDetails, type StartupItem } from "../commands";
import { errorText } from "../format";
import { useAlive } from "../hooks";
import { fillParts } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, Switch, inputDir } from "../components/ui";
import {
  detailsByKey,
  displayName,
  itemKey,
  lockedForUser,
  programLine,
  programMissing,
  visibleItems,
  withSwitched,
} from "./startupLogic";
import "./toolScreens.css";

export function Startup() {
  const { t, admin, toast } = useShell();
  const alive = useAlive();
  const [items, setItems] = useState<StartupItem[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [switching, setSwitching] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [details, setDetails] = useState<Map<string, ProgramDetails>>(new Map());
  const loads = useRef(0);

  const load = async () => {
    const load = ++loads.current;
    try {
      const list = await api.startupList();
      if (!alive.current || load !== loads.current) return;
      setItems(list);
      setError(null);
      setDetails(new Map());
      // What each program is comes after the list, so the list never waits for the files.
      try {
        const answers = await api.programDetails(list.map((item) => item.command));
        if (alive.current && load === loads.current) setDetails(detailsByKey(list, answers));
      } catch {
        // Without details the entries are shown as before.
      }
    } catch (e) {
      if (alive.current && load === loads.current) setError(errorText(e));
    }
  };

  useEffect(() => {
    void load();
  }, []);

  const flip = async (item: StartupItem) => {
    const key = itemKey(item);
    const enabled = !item.enabled;
    setSwitching(key);
    try {
      await api.startupSet(item.source, item.name, enabled);
      if (alive.current) setItems((list) => list && withSwitched(list, key, enabled));
    } catch (e) {
      if (alive.current) toast(<Ltr>{errorText(e)}</Ltr>);
    }
    if (alive.current) setSwitching(null);
  };

  const visible = items ? visibleItems(items, search) : [];

  return (
    <>
      <PageHeader title={t.startTitle} sub={t.startSub}>
        {items && (
          <span class="badge badge-accent">
            {fillParts(t.enabledCount, {
              enabled: <Ltr>{items.filter((i) => i.enabled).length}</Ltr>,
              total: <Ltr>{items.length}</Ltr>,
            })}
          </span>
        )}
        <button type="button" class="icon-btn" aria-label={t.refresh} title={t.refresh} onClick={() => void load()}>
          <RefreshCw size={15} aria-hidden="true" />
        </button>
      </PageHeader>

      {error !== null && (
        <Banner kind="error">
          <Ltr>{error}</Ltr>
        </Banner>
      )}

      <section class="card">
        <label class="search" style={{ marginBottom: "6px" }}>
          <Search size={15} aria-hidden="true" />
          <input
            class="input"
            type="search"
            dir={inputDir(search)}
            aria-label={t.searchApps}
            placeholder={t.searchApps}
            value={search}
            onInput={(e) => setSearch(e.currentTarget.value)}
          />
        </label>
        {items === null ? (
          <p class="muted">{t.loading}</p>
        ) : visible.length === 0 ? (
          <p class="muted">{t.startEmpty}</p>
        ) : (
          <ul class="list">
            {visible.map((item) => {
              const name = displayName(item.name);
              const locked = lockedForUser(item.source, admin);
              const program = details.get(itemKey(item));
              const what = programLine(program);
              const missing = programMissing(program);
              return (
                <li key={itemKey(item)} class={`list-row${item.enabled ? "" : " dimmed"}`}>
                  <div class="list-row-main">
                    <div class="row-flex">
                      <strong>
                        <Ltr>{name}</Ltr>
                      </strong>
                      <span class="badge">{t.sources[item.source]}</span>
                      {locked && <span class="badge badge-warn">{t.needsAdmin}</span>}
                      {missing && (
                        <span class="badge badge-bad" title={t.programMissingHint}>
                          {t.programMissing}
                        </span>
                      )}
                    </div>
                    {what !== null && (
                      <div class="small muted ellipsis" title={what}>
                        <Ltr>{what}</Ltr>
                      </div>
                    )}
                    <div class="command small mono selectable ellipsis" dir="ltr" title={item.command}>
                      {item.command}
                    </div>
                  </div>
                  <Switch
                    checked={item.enabled}
                    label={name}
                    disabled={locked}
                    busy={switching !== null}
                    onChange={() => void flip(item)}
                  />
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </>
  );
}
