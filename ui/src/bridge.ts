// The page's only door to the native side, untyped: a command by name with its
// argument object, events by name and window operations. The transport is
// picked once, at first use; commands.ts gives the calls their types.

/** What the window says of itself: pushed when it is maximised or restored, and asked at start. */
export interface WindowState {
  maximized: boolean;
}

export interface WindowOps {
  /** Whether the window is maximised now; later changes come as "window-state" events. */
  state(): Promise<WindowState>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startDrag(): Promise<void>;
  /** Starts Velocis again as administrator: true once started (this window then closes), false
   * when the user declined Windows' prompt; rejects with the host's text when it cannot. */
  restartAsAdmin(): Promise<boolean>;
}

/** Each window operation's name on the wire, for each of WindowOps' methods. */
export const WINDOW_OPS = {
  state: "state",
  minimize: "minimize",
  toggleMaximize: "toggle_maximize",
  close: "close",
  startDrag: "start_drag",
  restartAsAdmin: "restart_as_admin",
} as const satisfies Record<keyof WindowOps, string>;
type WindowOpName = (typeof WINDOW_OPS)[keyof WindowOps];

export interface Transport {
  /** Resolves to the command's JSON value; rejects with the error text. */
  call(command: string, args: object): Promise<unknown>;
  on(event: string, handler: (payload: unknown) => void): () => void;
  /** Settles once the events of the listeners added so far reach them (the dev host sends events only to open streams). */
  listening(): Promise<void>;
  window: WindowOps;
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

/** The window's answer to a restart as administrator; anything else reads as not restarted. */
function readRestarted(answer: unknown): boolean {
  return typeof answer === "object" && answer !== null && (answer as { restarted?: unknown }).restarted === true;
}

/** The window's answer or event payload as a state; anything else reads as not maximised. */
export function readWindowState(raw: unknown): WindowState {
  return { maximized: raw !== null && typeof raw === "object" && (raw as { maximized?: unknown }).maximized === true };
}

/** The loopback dev host: commands over HTTP, events as a server-sent stream. */
export function httpTransport(
  token: string,
  fetchFn: FetchFn = (url, init) => fetch(url, init),
  openEvents: EventSourceFactory = (url) => new EventSource(url),
): Transport {
  let source: EventSource | null = null;
  // Settles once the stream is first open, or has failed (an EventSource retries on its own).
  let ready: Promise<void> = Promise.resolve();
  const events = (): EventSource => {
    if (source) return source;
    const s = (source = openEvents(`/events?token=${encodeURIComponent(token)}`));
    ready = new Promise((resolve) => {
      const done = () => {
        s.removeEventListener("open", done);
        s.removeEventListener("error", done);
        resolve();
      };
      s.addEventListener("open", done);
      s.addEventListener("error", done);
    });
    return s;
  };
  const post = async (path: string, args: object): Promise<unknown> => {
    let response: Response;
    try {
      response = await fetchFn(path, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Velocis-Token": token },
        body: JSON.stringify(args),
      });
    } catch (e) {
      throw `Cannot reach the native side: ${e instanceof Error ? e.message : String(e)}`;
    }
    return readInvokeAnswer(response.status, await response.text());
  };

  const windowOp = async (name: WindowOpName): Promise<void> => {
    await post(`/window/${name}`, {});
  };

  const transport: Transport = {
    call: (command, args) => post(`/invoke/${encodeURIComponent(command)}`, args),
    on(event, handler) {
      const s = events();
      const onMessage = (e: Event) => {
        try {
          handler(JSON.parse((e as MessageEvent<string>).data));
        } catch {
          // A payload that is not JSON carries nothing the page can show.
        }
      };
      s.addEventListener(event, onMessage);
      return () => s.removeEventListener(event, onMessage);
    },
    listening: () => ready,
    // The dev host's window is a browser tab it cannot move or resize: it answers what it has.
    window: {
      state: async () => readWindowState(await post(`/window/${WINDOW_OPS.state}`, {})),
      minimize: () => windowOp(WINDOW_OPS.minimize),
      toggleMaximize: () => windowOp(WINDOW_OPS.toggleMaximize),
      close: () => windowOp(WINDOW_OPS.close),
      startDrag: () => windowOp(WINDOW_OPS.startDrag),
      restartAsAdmin: async () => readRestarted(await post(`/window/${WINDOW_OPS.restartAsAdmin}`, {})),
    },
  };
  return transport;
}

/** The token the dev host hands over in the address: #token=TOKEN. */
export function tokenFromHash(hash: string): string {
  return new URLSearchParams(hash.replace(/^#/, "")).get("token") ?? "";
}

/** The part of WebView2's `window.chrome.webview` the bridge uses. */
export interface WebViewChannel {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

type Pending = {
  resolve(value: unknown): void;
  reject(error: string): void;
};

/**
 * The Windows window: calls go out as {id, command, args}; the window answers
 * {id, ok} or {id, err} and pushes events as {event, payload}.
 */
export function webviewTransport(channel: WebViewChannel): Transport {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();

  channel.addEventListener("message", ({ data }) => {
    if (data === null || typeof data !== "object") return;
    const message = data as Record<string, unknown>;
    if (typeof message.event === "string") {
      for (const handler of [...(listeners.get(message.event) ?? [])]) handler(message.payload);
      return;
    }
    // Answers without a known id (a message the window could not read) have no caller.
    const call = typeof message.id === "number" ? pending.get(message.id) : undefined;
    if (!call) return;
    pending.delete(message.id as number);
    if ("err" in message) call.reject(typeof message.err === "string" ? message.err : JSON.stringify(message.err));
    else if ("ok" in message) call.resolve(message.ok);
    else call.reject(`The native side sent an answer without "ok" or "err": ${JSON.stringify(message).slice(0, 200)}`);
  });

  function call(command: string, args: object): Promise<unknown> {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        channel.postMessage({ id, command, args });
      } catch (e) {
        pending.delete(id);
        reject(`Cannot reach the native side: ${e instanceof Error ? e.message : String(e)}`);
      }
    });
  }
  const windowOp = (name: WindowOpName) => async () => {
    await call(`window.${name}`, {});
  };

  return {
    call,
    on(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => void set.delete(handler);
    },
    listening: () => Promise.resolve(),
    window: {
      state: async () => readWindowState(await call(`window.${WINDOW_OPS.state}`, {})),
      minimize: windowOp(WINDOW_OPS.minimize),
      toggleMaximize: windowOp(WINDOW_OPS.toggleMaximize),
      close: windowOp(WINDOW_OPS.close),
      startDrag: windowOp(WINDOW_OPS.startDrag),
      restartAsAdmin: async () => readRestarted(await call(`window.${WINDOW_OPS.restartAsAdmin}`, {})),
    },
  };
}

function pickTransport(): Transport {
  // Inside the Windows window WebView2 provides window.chrome.webview; any other
  // page talks to the dev host.
  const webview = (window as { chrome?: { webview?: WebViewChannel } }).chrome?.webview;
  if (webview) return webviewTransport(webview);
  return httpTransport(tokenFromHash(window.location.hash));
}

let current: Transport | null = null;
function transport(): Transport {
  current ??= pickTransport();
  return current;
}

/** Runs a native command; resolves to its JSON value, rejects with its error text. */
export function call(command: string, args: object): Promise<unknown> {
  return transport().call(command, args);
}

/** Settles once the events of the listeners added so far reach them. */
export function listening(): Promise<void> {
  return transport().listening();
}

/** Follows a native event until the returned function is called. */
export function on(event: string, handler: (payload: unknown) => void): () => void {
  return transport().on(event, handler);
}

export const appWindow: WindowOps = {
  state: () => transport().window.state(),
  minimize: () => transport().window.minimize(),
  toggleMaximize: () => transport().window.toggleMaximize(),
  close: () => transport().window.close(),
  startDrag: () => transport().window.startDrag(),
  restartAsAdmin: () => transport().window.restartAsAdmin(),
};
