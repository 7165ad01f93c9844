#!/usr/bin/env bash
# Opening KDBX 4 files with corvane-cli and with keepassxc-cli 2.7.4 in the
# same run (each an "ls" of the root, password on standard input, wall-clock
# time of the whole process): keepassxc-cli's default Argon2d parameters (the
# fixture kxc-argon2d-defaults.kdbx: 64 MiB, 10 iterations, 2 lanes), and
# 50,000 entries with AES-KDF at 1 round. Medians of REPS runs, taken in
# alternation, and their ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
REPS=${REPS:-7}
FIXTURES=${FIXTURES:-../shared/fixtures}
command -v keepassxc-cli >/dev/null || { echo "keepassxc-cli is missing (scripts/packages/kdbx.txt)"; exit 1; }
cmake --build build --target corvane-cli kdbx4_bench_file -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/kdbx4_bench_file "$work/entries50000.kdbx" 50000
/usr/bin/python3 - "$REPS" "$FIXTURES/kdbx4/kxc-argon2d-defaults.kdbx" "$work/entries50000.kdbx" <<'PY'
import json, statistics, subprocess, sys, time
reps = int(sys.argv[1])
manifest = json.load(open(sys.argv[2].rsplit("/", 1)[0] + "/manifest.json"))
defaults = next(f for f in manifest["files"] if f["file"] == "kxc-argon2d-defaults.kdbx")
cases = [("keepassxc-cli default Argon2d", sys.argv[2], defaults["password"], 1.0),
         ("50,000 entries, AES-KDF 1 round", sys.argv[3], "bench", 0.25)]
tools = {"corvane-cli": ["build/src/cli/corvane-cli", "ls"], "keepassxc-cli": ["keepassxc-cli", "ls", "-q"]}
def run(cmd, path, password):
    start = time.perf_counter()
    subprocess.run(cmd + [path], input=(password + "\n").encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
h = defaults["header"]
print(f"Argon2d parameters of the first file: {h['memory_kib']} KiB, {h['iterations']} iterations, "
      f"{h['parallelism']} lanes, version 0x{h['argon2_version']:x}")
for name, path, password, bound in cases:
    times = {tool: [] for tool in tools}
    for _ in range(reps):
        for tool, cmd in tools.items():
            times[tool].append(run(cmd, path, password))
    ours, theirs = (statistics.median(times[t]) for t in tools)
    verdict = "within" if ours / theirs <= bound else "ABOVE"
    print(f"{name}: corvane-cli {ours*1000:7.1f} ms, keepassxc-cli {theirs*1000:7.1f} ms (medians of {reps}), "
          f"ratio {ours/theirs:.3f} ({verdict} the bound {bound})")
PY
