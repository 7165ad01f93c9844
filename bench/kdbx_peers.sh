#!/usr/bin/env bash
# Opening and saving generated KDBX databases (one transform round) with
# corvane-cli and with keepassxc-cli in the same run: peak resident memory
# and time of opening 50,000 entries ("ls -R" in both), and time of opening
# and saving 10,000 entries (corvane-cli "resave" against keepassxc-cli
# "edit" of one entry). Medians of REPS runs; ratios corvane / keepassxc-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
REPS=${REPS:-5}
OPEN_ENTRIES=${OPEN_ENTRIES:-50000}
SAVE_ENTRIES=${SAVE_ENTRIES:-10000}
command -v keepassxc-cli >/dev/null || { echo "keepassxc-cli is missing (scripts/packages/kdbx.txt)"; exit 1; }
[[ -n "${SKIP_SETUP:-}" ]] || scripts/setup.sh normal >/dev/null
cmake --build build --target corvane-cli kdbx_generate >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/kdbx_generate "$OPEN_ENTRIES" "$work/open.kdbx"
build/bench/kdbx_generate "$SAVE_ENTRIES" "$work/save.kdbx"
printf 'bench\n' >"$work/password"
cli=$PWD/build/src/cli/corvane-cli

# Runs a command REPS times; prints "peak_kib seconds" of each run.
measure() {
  for _ in $(seq "$REPS"); do
    /usr/bin/time -f '%M %e' -o "$work/time" "$@" <"$work/password" >/dev/null 2>"$work/err" || {
      cat "$work/err"; exit 1; }
    cat "$work/time"
  done
}

{
  echo "corvane_open $(measure "$cli" ls -R "$work/open.kdbx" | tr '\n' ' ')"
  echo "keepassxc_open $(measure keepassxc-cli ls -R -q "$work/open.kdbx" | tr '\n' ' ')"
  cp "$work/save.kdbx" "$work/save-corvane.kdbx"
  cp "$work/save.kdbx" "$work/save-keepassxc.kdbx"
  echo "corvane_save $(measure "$cli" resave "$work/save-corvane.kdbx" | tr '\n' ' ')"
  echo "keepassxc_save $(measure keepassxc-cli edit -q -t "Renamed" "$work/save-keepassxc.kdbx" "Group 0/Entry 0" | tr '\n' ' ')"
} >"$work/results"

/usr/bin/python3 - "$work/results" "$OPEN_ENTRIES" "$SAVE_ENTRIES" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, *values = line.split()
    runs[name] = [(int(values[i]), float(values[i + 1])) for i in range(0, len(values), 2)]
def med(name, i):
    return statistics.median(r[i] for r in runs[name])
open_n, save_n = sys.argv[2], sys.argv[3]
co_mem, kx_mem = med("corvane_open", 0) / 1024, med("keepassxc_open", 0) / 1024
co_t, kx_t = med("corvane_open", 1), med("keepassxc_open", 1)
cs_t, ks_t = med("corvane_save", 1), med("keepassxc_save", 1)
print(f"open {open_n} entries: peak RSS corvane {co_mem:.0f} MiB, keepassxc-cli {kx_mem:.0f} MiB, ratio {co_mem / kx_mem:.2f}")
print(f"open {open_n} entries: time corvane {co_t:.2f} s, keepassxc-cli {kx_t:.2f} s, ratio {co_t / kx_t:.2f}")
print(f"open+save {save_n} entries: corvane resave {cs_t:.2f} s, keepassxc-cli edit {ks_t:.2f} s, ratio {cs_t / ks_t:.2f}")
PY
