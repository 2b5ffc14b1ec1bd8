#!/usr/bin/env bash
# Installs the Debian packages this project builds, tests and benchmarks with; with --run only
# those that building svgfilter and the module needs (make run).
# Skips what is present; safe to run again.
set -euo pipefail

run_packages=(
  build-essential g++ cmake ninja-build pkg-config
  libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev libpng-dev
  libjpeg62-turbo-dev zlib1g-dev libgif-dev libwebp-dev fonts-dejavu-core
)
# make test adds those of the tests, benchmarks and documentation.
packages=(
  "${run_packages[@]}"
  g++-multilib clang lld libclang-rt-14-dev clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-extra fonts-freefont-ttf fonts-noto-cjk
  libxml2-dev libpugixml-dev librsvg2-bin
  poppler-utils ghostscript libxml2-utils
  chromium locales doxygen
  # The scale-out test's one-node cluster: sbatch and sinfo (slurm-client), slurmctld, slurmd,
  # munged; the test starts its own daemons, the packages' services are never used.
  slurm-wlm slurmctld slurmd slurm-client munge
)
if [ "${1:-}" = "--run" ]; then packages=("${run_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--run" ] && exit 0

# The locale tests run the module under a locale whose decimal separator is a comma.
comma_locale=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "install-deps: generating the locale $comma_locale"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 "$comma_locale"
fi
