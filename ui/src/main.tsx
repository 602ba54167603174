import { render } from "preact";
import "./fonts.css";
import "./styles.css";
import { App, startLanguage } from "./App";
import { loadLanguage } from "./i18n";

// A table that cannot be fetched leaves the page in English.
await loadLanguage(startLanguage()).catch(() => {});
render(<App />, document.getElementById("app")!);
