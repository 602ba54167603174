import { PageHeader } from "../components/ui";
import { useShell } from "../shell";

// Placeholder until the screen itself is built: only its header is shown.
export function Boost() {
  const { t } = useShell();
  return <PageHeader title={t.boostTitle} sub={t.boostSub} />;
}
