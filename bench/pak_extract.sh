#!/usr/bin/env bash
# Times "kestra-cli extract" of a whole 200 MB PAK against "cp" of the same PAK file, in the same
# run, several times each, and prints the median times and the speed ratio.
#
# Usage: bench/pak_extract.sh [BUILD_FOLDER]   (default: build; REPS=N sets the repetitions)
# The page cache is warm for both: the PAK is read once before timing, and nothing is synced.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
reps="${REPS:-5}"
size_mb=200
entries=300
for program in kestra-cli bench_make_pak; do
    if [ ! -x "$build/$program" ]; then
        echo "pak_extract: $build/$program is missing; build first (scripts/build)" >&2
        exit 1
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kestra-pak-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
pak="$work/bench.pak"
"$build/bench_make_pak" "$pak" "$size_mb" "$entries"
cat "$pak" >/dev/null
expected_bytes=$(( size_mb * 1024 * 1024 ))

now() { date +%s%N; }
cli_times=()
cp_times=()
for rep in $(seq 1 "$reps"); do
    rm -rf "$work/out" "$work/copy.pak"

    start=$(now)
    "$build/kestra-cli" extract -o "$work/out" "$pak" >/dev/null
    cli_times+=($(( $(now) - start )))

    start=$(now)
    cp "$pak" "$work/copy.pak"
    cp_times+=($(( $(now) - start )))

    extracted=$(find "$work/out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    files=$(find "$work/out" -type f | wc -l)
    if [ "$extracted" -ne "$expected_bytes" ] || [ "$files" -ne "$entries" ]; then
        echo "pak_extract: run $rep wrote $files files, $extracted bytes;" \
             "expected $entries files, $expected_bytes bytes" >&2
        exit 1
    fi
    printf 'run %d: kestra-cli extract %.3f s, cp %.3f s\n' "$rep" \
        "$(awk -v n="${cli_times[-1]}" 'BEGIN { print n / 1e9 }')" \
        "$(awk -v n="${cp_times[-1]}" 'BEGIN { print n / 1e9 }')"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cli_median=$(median "${cli_times[@]}")
cp_median=$(median "${cp_times[@]}")
awk -v cli="$cli_median" -v cp="$cp_median" -v mb="$size_mb" -v n="$entries" -v reps="$reps" 'BEGIN {
    printf "\n%d MB PAK, %d entries, %d runs each, warm page cache\n", mb, n, reps
    printf "median kestra-cli extract: %.3f s (%.0f MB/s)\n", cli / 1e9, mb / (cli / 1e9)
    printf "median cp:                 %.3f s (%.0f MB/s)\n", cp / 1e9, mb / (cp / 1e9)
    ratio = cp / cli
    printf "kestra-cli speed / cp speed: %.2f (target >= 0.50: %s)\n", ratio, (ratio >= 0.5) ? "met" : "MISSED"
}'
