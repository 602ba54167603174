// The page's first import: modules are evaluated in import order, so the scan leaves once this
// one and the bridge are, before the rest of the page's script (Preact, the shell, Home).
import { startFirstScreen } from "./firstScreen";

startFirstScreen();
