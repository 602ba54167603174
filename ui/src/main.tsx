import { render } from "preact";
import "./styles.css";
import { App, startLanguage } from "./App";
import { startFirstScreen } from "./firstScreen";
import { loadLanguage } from "./i18n";

// The scan Home waits for leaves before the language table and the first render.
startFirstScreen();
// A table that cannot be fetched leaves the page in English.
await loadLanguage(startLanguage()).catch(() => {});
render(<App />, document.getElementById("app")!);
