#!/usr/bin/env bash
# Runs every benchmark of a build folder in turn, one at a time, and keeps each one's output.
#   tools/bench-all.sh <build folder> <output folder> [name...]
# With names (such as bench_DataSetOpen), runs only those. Each benchmark's output goes to
# <output folder>/<name>.txt and its wall time, exit status and the load average at its start to
# <output folder>/times.txt. At the end prints the verdict lines (those that hold or miss their
# aim) of every output in the folder, then the times, also kept in <output folder>/summary.txt.
# Benchmarks run one at a time on the machine even when several of these runs overlap: each waits
# for a lock file in $TMPDIR (or /tmp). tools/bench-spread.py sets the verdicts of several passes
# side by side.
set -uo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 <build folder> <output folder> [name...]" >&2
    exit 2
fi
build=$1
out=$2
shift 2
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
# Google Benchmark's console output without colour codes.
export BENCHMARK_COLOR=false

if [ $# -gt 0 ]; then
    exes=()
    for name in "$@"; do exes+=("$build/bench/$name"); done
else
    # The executables only: beside each lies its generated-sources folder (bench_<name>_autogen).
    exes=()
    for exe in "$build"/bench/bench_*; do
        [ -f "$exe" ] && exes+=("$exe")
    done
fi

exec 9>"${TMPDIR:-/tmp}/qd-bench-all.lock"
pass_start=$(date +%s)
for exe in "${exes[@]}"; do
    [ -f "$exe" ] && [ -x "$exe" ] || { echo "$exe: not built" >&2; continue; }
    name=$(basename "$exe")
    flock 9
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    echo "== $name ($(date -u +%H:%M:%S) UTC, load $load)" >&2
    start=$(date +%s.%N)
    "$exe" 9>&- >"$out/$name.txt" 2>&1
    status=$?
    end=$(date +%s.%N)
    flock -u 9
    printf '%-32s %8.1f s  exit %d  started %s UTC, load %s\n' "$name" \
        "$(echo "$end - $start" | bc)" "$status" "$(date -u -d @"${start%.*}" +%H:%M:%S)" \
        "$load" >>"$out/times.txt"
done

{
    echo "Verdicts:"
    for f in "$out"/bench_*.txt; do
        grep -E '\<(holds|MISSED)\>' "$f" | sed "s/\x1b\[[0-9;]*m//g; s|^|$(basename "$f" .txt): |"
    done
    echo
    echo "Wall time of each benchmark:"
    cat "$out/times.txt"
    echo
    echo "This run: $(($(date +%s) - pass_start)) s, load average now $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "Lines holding: $(cat "$out"/bench_*.txt | grep -cw holds)," \
        "lines MISSED: $(cat "$out"/bench_*.txt | grep -cw MISSED)"
} | tee "$out/summary.txt"
