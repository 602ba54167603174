import { useEffect, useState } from "preact/hooks";
import { RefreshCw } from "lucide-preact";
import { api, type StartupItem } from "../commands";
import { errorText } from "../format";
import { useAlive, useLoad } from "../hooks";
import { fillParts } from "../i18n";
import { useShell } from "../shell";
import { Banner, Ltr, PageHeader, SearchBox, Switch } from "../components/ui";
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
  const items = useLoad(api.startupList);
  const [switching, setSwitching] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  // Without details (none yet, or their call failed) the entries are shown as before.
  const details = useLoad(async (list: StartupItem[]) =>
    detailsByKey(list, await api.programDetails(list.map((item) => item.command))),
  );

  const load = async () => {
    const list = await items.load();
    if (list === null) return;
    // What each program is comes after the list, so the list never waits for the files.
    details.set(null);
    void details.load(list);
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
      if (alive.current) items.set((list) => list && withSwitched(list, key, enabled));
    } catch (e) {
      if (alive.current) toast(<Ltr>{errorText(e)}</Ltr>);
    }
    if (alive.current) setSwitching(null);
  };

  const visible = items.value ? visibleItems(items.value, search) : [];
  const error = items.error;

  return (
    <>
      <PageHeader title={t.startTitle} sub={t.startSub}>
        {items.value && (
          <span class="badge badge-accent">
            {fillParts(t.enabledCount, {
              enabled: <Ltr>{items.value.filter((i) => i.enabled).length}</Ltr>,
              total: <Ltr>{items.value.length}</Ltr>,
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
        <SearchBox label={t.searchApps} value={search} onChange={setSearch} style={{ marginBottom: "6px" }} />
        {items.value === null ? (
          <p class="muted">{t.loading}</p>
        ) : visible.length === 0 ? (
          <p class="muted">{t.startEmpty}</p>
        ) : (
          <ul class="list">
            {visible.map((item) => {
              const name = displayName(item.name);
              const locked = lockedForUser(item.source, admin);
              const program = details.value?.get(itemKey(item));
              const what = programLine(program);
              // An entry whose command cannot be read names no program that could be missing.
              const missing = !item.command_unreadable && programMissing(program);
              return (
                <li key={itemKey(item)} class={`list-row${item.enabled ? "" : " dimmed"}`}>
                  <div class="list-row-main">
                    <div class="row-flex">
                      <strong>
                        <Ltr>{name}</Ltr>
                      </strong>
                      <span class="badge">{t.sources[item.source]}</span>
                      {locked && <span class="badge badge-warn">{t.needsAdmin}</span>}
                      {item.command_unreadable && (
                        <span class="badge badge-warn" title={t.commandUnreadableHint}>
                          {t.commandUnreadable}
                        </span>
                      )}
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
