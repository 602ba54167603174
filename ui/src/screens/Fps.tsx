import { PageHeader } from "../components/ui";
import { useShell } from "../shell";

// Placeholder until the screen itself is built: only its header is shown.
export function Fps() {
  const { t } = useShell();
  return <PageHeader title={t.fpsTitle} sub={t.fpsSub} />;
}
