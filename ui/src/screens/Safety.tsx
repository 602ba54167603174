import { PageHeader } from "../components/ui";
import { useShell } from "../shell";

// Placeholder until the screen itself is built: only its header is shown.
export function Safety() {
  const { t } = useShell();
  return <PageHeader title={t.safetyTitle} sub={t.safetySub} />;
}
