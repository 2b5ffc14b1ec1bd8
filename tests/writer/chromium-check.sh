#!/usr/bin/env bash
# Opens saved SVG files in headless Chromium: installs Debian's chromium when it is missing, then
# runs the browser tests of the writer test program given as the first argument.
set -euo pipefail
tests="$1"
if ! command -v chromium > /dev/null 2>&1; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends chromium > /dev/null
fi
SVG_CHROMIUM="$(command -v chromium)" exec "$tests" --gtest_filter='Chromium.*'
