#!/usr/bin/env bash
# Times kestra-cli on ZIP archives next to the peers in the same run: listing a ZIP of 200,000
# small entries (kestra-cli list, unzip -l, bsdtar -tf) and extracting a 500 MB ZIP (kestra-cli
# extract, unzip, bsdtar -x). Prints each run and the medians with the ratio to the fastest peer.
#
# Usage: bench/zip_bench.sh [BUILD_FOLDER]   (default: build; REPS=N, ENTRIES=N, SIZE_MB=N)
# The page cache is warm: the archives are read once before timing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
reps="${REPS:-3}"
entries="${ENTRIES:-200000}"
size_mb="${SIZE_MB:-500}"
for program in kestra-cli bench_make_zip unzdll.so; do
    if [ ! -e "$build/$program" ]; then
        echo "zip_bench: $build/$program is missing; build first" >&2
        exit 1
    fi
done
for tool in unzip bsdtar /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "zip_bench: $tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kestra-zip-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench_make_zip" many "$work/many.zip" "$entries"
"$build/bench_make_zip" large "$work/large.zip" "$size_mb"
cat "$work/many.zip" "$work/large.zip" >/dev/null

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }

# time_runs NAME COMMAND...: runs COMMAND reps times (output discarded), keeps the median wall
# time and the median CPU time (user + system). On a loaded machine the wall time mostly
# measures the wait for a core; the CPU time still compares the work done.
declare -A result cpu
time_runs() {
    local name="$1"; shift
    local times=() cpus=()
    for rep in $(seq 1 "$reps"); do
        rm -rf "$work/out"; mkdir -p "$work/out"
        local start; start=$(now)
        /usr/bin/time -f "%U %S" -o "$work/cpu.txt" "$@" >/dev/null 2>&1
        times+=($(( $(now) - start )))
        cpus+=($(awk '{ printf "%.0f", ($1 + $2) * 1e9 }' "$work/cpu.txt"))
        echo "run $rep: $name $(secs "${times[-1]}") s wall, $(secs "${cpus[-1]}") s CPU"
    done
    result[$name]=$(median "${times[@]}")
    cpu[$name]=$(median "${cpus[@]}")
}

time_runs "kestra-cli list" "$build/kestra-cli" list "$work/many.zip"
time_runs "unzip -l" unzip -l "$work/many.zip"
time_runs "bsdtar -tf" bsdtar -tf "$work/many.zip"
time_runs "kestra-cli extract" "$build/kestra-cli" extract --overwrite -o "$work/out" "$work/large.zip"
time_runs "unzip" unzip -q -o "$work/large.zip" -d "$work/out"
time_runs "bsdtar -x" bsdtar -xf "$work/large.zip" -C "$work/out"

echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$entries entries listed, $size_mb MB extracted, $reps runs each, warm page cache (medians):"
report() {
    local ours="$1" target="$2"; shift 2
    local fastest=""
    for peer in "$@"; do
        if [ -z "$fastest" ] || [ "${result[$peer]}" -lt "${result[$fastest]}" ]; then fastest="$peer"; fi
    done
    for name in "$ours" "$@"; do
        echo "  $name: $(secs "${result[$name]}") s wall, $(secs "${cpu[$name]}") s CPU"
    done
    awk -v a="${result[$ours]}" -v b="${result[$fastest]}" -v c="${cpu[$ours]}" \
        -v d="${cpu[$fastest]}" -v f="$fastest" -v t="$target" \
        'BEGIN { printf "  ratio / fastest peer (%s): %.2f wall, %.2f CPU (target <= %s)\n", f, a / b, c / d, t }'
}
report "kestra-cli list" 1.0 "unzip -l" "bsdtar -tf"
report "kestra-cli extract" 1.2 "unzip" "bsdtar -x"
