// The page's only door to the native side: commands, events, window
// operations and the updater. The transport is picked once, at first use.
import type { CommandArgs, CommandName, CommandResult, Events } from "./commands";

export interface WindowOps {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startDrag(): Promise<void>;
}

/** Reports of a download: its start (with the total size when known), each chunk, the end. */
export type UpdateProgress =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

export interface Update {
  version: string;
  downloadAndInstall(onProgress: (report: UpdateProgress) => void): Promise<void>;
}

export interface Transport {
  /** Resolves to the command's JSON value; rejects with the error text. */
  invoke(command: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  window: WindowOps;
  /** Resolves to the available update, or null when the page is up to date. */
  checkUpdate(): Promise<Update | null>;
}

type FetchFn = (url: string, init: RequestInit) => Promise<Response>;
type EventSourceFactory = (url: string) => EventSource;

/** Turns one dev-host answer into the command's value, or throws its error text. */
export function readInvokeAnswer(status: number, body: string): unknown {
  if (status !== 200) {
    throw `The native side answered HTTP ${status}${body.trim() ? `: ${body.trim()}` : "."}`;
  }
  let answer: unknown;
  try {
    answer = JSON.parse(body);
  } catch {
    throw `The native side sent an answer that is not JSON: ${body.slice(0, 200)}`;
  }
  if (answer !== null && typeof answer === "object") {
    if ("err" in answer) {
      const err = (answer as { err: unknown }).err;
      throw typeof err === "string" ? err : JSON.stringify(err);
    }
    if ("ok" in answer) return (answer as { ok: unknown }).ok;
  }
  throw `The native side sent an answer without "ok" or "err": ${body.slice(0, 200)}`;
}

const noWindowOp = async (): Promise<void> => {};

/** The loopback dev host: commands over HTTP, events as a server-sent stream. */
export function httpTransport(
  token: string,
  fetchFn: FetchFn = (url, init) => fetch(url, init),
  openEvents: EventSourceFactory = (url) => new EventSource(url),
): Transport {
  let source: EventSource | null = null;
  return {
    async invoke(command, args) {
      let response: Response;
      try {
        response = await fetchFn(`/invoke/${encodeURIComponent(command)}`, {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Velocis-Token": token },
          body: JSON.stringify(args),
        });
      } catch (e) {
        throw `Cannot reach the native side: ${e instanceof Error ? e.message : String(e)}`;
      }
      return readInvokeAnswer(response.status, await response.text());
    },
    listen(event, handler) {
      source ??= openEvents(`/events?token=${encodeURIComponent(token)}`);
      const onMessage = (e: Event) => {
        try {
          handler(JSON.parse((e as MessageEvent<string>).data));
        } catch {
          // A payload that is not JSON carries nothing the page can show.
        }
      };
      source.addEventListener(event, onMessage);
      return () => source?.removeEventListener(event, onMessage);
    },
    // The dev host is a browser tab: it has no window to move or resize.
    window: { minimize: noWindowOp, toggleMaximize: noWindowOp, close: noWindowOp, startDrag: noWindowOp },
    checkUpdate: () => Promise.reject("The dev host has no updater."),
  };
}

/** The token the dev host hands over in the address: #token=TOKEN. */
export function tokenFromHash(hash: string): string {
  return new URLSearchParams(hash.replace(/^#/, "")).get("token") ?? "";
}

function pickTransport(): Transport {
  // The Windows window's WebView2 message channel (window.chrome.webview) is
  // detected here and gets its own transport; until it exists every page
  // talks to the dev host.
  return httpTransport(tokenFromHash(window.location.hash));
}

let current: Transport | null = null;
function transport(): Transport {
  current ??= pickTransport();
  return current;
}

export function invoke<K extends CommandName>(command: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
  return transport().invoke(command, args) as Promise<CommandResult<K>>;
}

export function listen<E extends keyof Events>(event: E, handler: (payload: Events[E]) => void): () => void {
  return transport().listen(event, handler as (payload: unknown) => void);
}

export const appWindow: WindowOps = {
  minimize: () => transport().window.minimize(),
  toggleMaximize: () => transport().window.toggleMaximize(),
  close: () => transport().window.close(),
  startDrag: () => transport().window.startDrag(),
};

export function checkUpdate(): Promise<Update | null> {
  return transport().checkUpdate();
}
