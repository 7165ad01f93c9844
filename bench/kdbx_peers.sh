#!/usr/bin/env bash
# Opening and saving generated KDBX databases (one transform round) with
# corvane-cli and with keepassxc-cli in the same run: peak resident memory
# and time of opening 50,000 entries ("ls -R" in both), and time of opening
# and saving 10,000 entries (corvane-cli "resave" against keepassxc-cli
# "edit" of one entry). Medians of REPS runs; ratios corvane / keepassxc-cli.
# Times are CPU time (user + system): the machine may be shared, and wall
# time then mostly measures the wait for a core.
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

# Runs a command REPS times; appends "NAME peak_kib cpu_seconds ..." to the results.
measure() {
  local name=$1
  shift
  local line=$name
  for _ in $(seq "$REPS"); do
    if ! /usr/bin/time -f '%M %U %S' -o "$work/time" "$@" <"$work/password" >/dev/null 2>"$work/err"; then
      echo "failed: $*"; cat "$work/err"; exit 1
    fi
    read -r peak user system <"$work/time"
    line+=" $peak $(/usr/bin/python3 -c "print($user + $system)")"
  done
  echo "$line" >>"$work/results"
}

: >"$work/results"
measure corvane_open "$cli" ls -R "$work/open.kdbx"
measure keepassxc_open keepassxc-cli ls -R -q "$work/open.kdbx"
cp "$work/save.kdbx" "$work/save-corvane.kdbx"
cp "$work/save.kdbx" "$work/save-keepassxc.kdbx"
measure corvane_save "$cli" resave "$work/save-corvane.kdbx"
measure keepassxc_save keepassxc-cli edit -q -u "edited" "$work/save-keepassxc.kdbx" "Group 0/Entry 0"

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
print(f"open {open_n} entries: CPU time corvane {co_t:.2f} s, keepassxc-cli {kx_t:.2f} s, ratio {co_t / kx_t:.2f}")
print(f"open+save {save_n} entries: CPU time corvane resave {cs_t:.2f} s, keepassxc-cli edit {ks_t:.2f} s, "
      f"ratio {cs_t / ks_t:.2f}")
PY
