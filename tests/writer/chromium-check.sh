#!/usr/bin/env bash
# Opens saved SVG files in headless Chromium (installed by scripts/install-deps.sh): runs the
# browser tests of the writer test program given as the first argument. A missing browser fails.
set -euo pipefail
tests="$1"
browser="$(command -v chromium || true)"
if [ -z "$browser" ]; then
  echo "chromium-check: chromium is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
SVG_CHROMIUM="$browser" exec "$tests" --gtest_filter='Chromium.*'
