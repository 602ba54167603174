import { render } from "preact";
import "./styles.css";
import { App, startLanguage } from "./App";
import { scanOrAfter, startFirstScreen } from "./firstScreen";
import { loadLanguage } from "./i18n";

// The scan Home waits for leaves before the language table and the first render.
startFirstScreen();
// A table that cannot be fetched leaves the page in English.
await Promise.all([loadLanguage(startLanguage()).catch(() => {}), scanOrAfter(150)]);
render(<App />, document.getElementById("app")!);
