// What the shell shows only after an action or an update check: the dialogs and the update
// banner. Their code is a script of its own, fetched once the first screen is up (App).
import "./dialogs.css";

export { ConfirmDialog } from "./ConfirmDialog";
export { RestoreDialog } from "./RestoreDialog";
export { UpdateBanner } from "./UpdateBanner";
