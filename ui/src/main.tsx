// First: it sends Home's scan as it is evaluated.
import "./firstScreenStart";
import { render } from "preact";
import "./styles.css";
import { App, startLanguage } from "./App";
import { scanOrAfter } from "./firstScreen";
import { loadLanguage } from "./i18n";

// A table that cannot be fetched leaves the page in English.
await Promise.all([loadLanguage(startLanguage()).catch(() => {}), scanOrAfter(150)]);
render(<App />, document.getElementById("app")!);
