#!/usr/bin/env bash
# Installs what is missing (idempotently), configures and builds Corvane.
# Usage: scripts/setup.sh [normal|sanitize|all]   (default: normal)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
WHICH=${1:-normal}

install_packages() {
  local wanted=() missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    wanted+=("$pkg")
  done < <(cat scripts/packages/*.txt)
  for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Let ccache share objects between clones of the repository in other folders.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1

configure_and_build() {
  local dir=$1 sanitize=$2
  local launcher=() extra=() compilers=()
  if [[ "$sanitize" == ON ]]; then
    # The sanitizer build is clang's: it compiles with the sanitizers about
    # twice as fast as GCC, and the same tree builds the libFuzzer targets
    # (coverage in every library), so no third build is needed. Benchmarks
    # are measured in the normal build only.
    compilers=(CC=clang CXX=clang++)
    extra=(-DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF)
  fi
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  env "${compilers[@]}" cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_SANITIZE="$sanitize" "${launcher[@]}" "${extra[@]}" >/dev/null
  cmake --build "$ROOT/$dir" -j "$(nproc)"
}

run_setup_hooks() {
  # Further set-up steps of single areas (npm packages for browser tests, ...).
  local hook
  for hook in scripts/setup.d/*.sh; do
    [[ -e "$hook" ]] || continue
    bash "$hook"
  done
}

install_packages
run_setup_hooks
case "$WHICH" in
  normal) configure_and_build build OFF ;;
  sanitize) configure_and_build build-sanitize ON ;;
  all) configure_and_build build OFF; configure_and_build build-sanitize ON ;;
  *) echo "usage: scripts/setup.sh [normal|sanitize|all]" >&2; exit 2 ;;
esac
