import { PageHeader } from "../components/ui";
import { useShell } from "../shell";

// Placeholder until the screen itself is built: only its header is shown.
export function Startup() {
  const { t } = useShell();
  return <PageHeader title={t.startTitle} sub={t.startSub} />;
}
