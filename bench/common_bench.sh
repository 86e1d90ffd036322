#!/usr/bin/env bash
# Times kestra-cli on the common-archiver kinds next to the peers in the same run: listing and
# extracting a .tar.gz of SIZE_MB megabytes (kestra-cli, bsdtar) and a 7z of ENTRIES small files
# (kestra-cli, 7zz, bsdtar). Prints each run, the medians and the ratio to the fastest peer.
#
# Usage: bench/common_bench.sh [BUILD_FOLDER]   (default: build; REPS=N, SIZE_MB=N, ENTRIES=N)
# The inputs are made under $TMPDIR (default /tmp) and removed at the end. The page cache is
# warm: the archives are read once before timing. Run it with `nice -n -20` on a busy machine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
reps="${REPS:-3}"
size_mb="${SIZE_MB:-500}"
entries="${ENTRIES:-100000}"
for program in kestra-cli tar32.so 7-zip32.so; do
    if [ ! -e "$build/$program" ]; then
        echo "common_bench: $build/$program is missing; build first" >&2
        exit 1
    fi
done
for tool in bsdtar 7zz gzip python3; do
    command -v "$tool" >/dev/null || { echo "common_bench: $tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kestra-common-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "making the inputs in $work"
python3 "$root/bench/make_common_inputs.py" "$work/src" "$size_mb" "$entries" "$root/../shared/corpus"
(cd "$work/src/large" && bsdtar -cf - . | gzip -1 > "$work/large.tar.gz")
(cd "$work/src" && 7zz a -bd -bso0 -mx=1 "$work/many.7z" many)
rm -rf "$work/src"
ls -l "$work/large.tar.gz" "$work/many.7z"
cat "$work/large.tar.gz" "$work/many.7z" >/dev/null

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }

# check_out COUNT: the last extraction left COUNT files below $work/out.
check_out() {
    local found; found=$(find "$work/out" -type f | wc -l)
    if [ "$found" -ne "$1" ]; then
        echo "common_bench: the extraction left $found files, expected $1" >&2
        exit 1
    fi
}

# time_runs NAME FILES COMMAND...: runs COMMAND reps times in an empty $work/out (output
# discarded), checks the file count when FILES is not "-", keeps the median.
declare -A result
time_runs() {
    local name="$1" files="$2"; shift 2
    local times=()
    for rep in $(seq 1 "$reps"); do
        rm -rf "$work/out"; mkdir -p "$work/out"
        local start; start=$(now)
        "$@" >/dev/null 2>&1 || { echo "common_bench: $name failed: $*" >&2; exit 1; }
        times+=($(( $(now) - start )))
        [ "$files" = "-" ] || check_out "$files"
        echo "run $rep: $name $(secs "${times[-1]}") s"
    done
    result[$name]=$(median "${times[@]}")
}

large_files=$(( (size_mb + 3) / 4 ))
cli="$build/kestra-cli"
time_runs "tgz: kestra-cli list" - "$cli" list "$work/large.tar.gz"
time_runs "tgz: bsdtar -tvf" - bsdtar -tvf "$work/large.tar.gz"
time_runs "tgz: kestra-cli extract" "$large_files" "$cli" extract --overwrite -o "$work/out" "$work/large.tar.gz"
time_runs "tgz: bsdtar -x" "$large_files" bsdtar -xf "$work/large.tar.gz" -C "$work/out"
time_runs "7z: kestra-cli list" - "$cli" list "$work/many.7z"
time_runs "7z: 7zz l" - 7zz l "$work/many.7z"
time_runs "7z: bsdtar -tvf" - bsdtar -tvf "$work/many.7z"
time_runs "7z: kestra-cli extract" "$entries" "$cli" extract --overwrite -o "$work/out" "$work/many.7z"
time_runs "7z: 7zz x" "$entries" 7zz x -y -o"$work/out" "$work/many.7z"
time_runs "7z: bsdtar -x" "$entries" bsdtar -xf "$work/many.7z" -C "$work/out"

echo
echo "$size_mb MB .tar.gz and $entries-file 7z, $reps runs each, warm page cache (medians);"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
report() {
    local ours="$1" target="$2"; shift 2
    local fastest=""
    for peer in "$@"; do
        if [ -z "$fastest" ] || [ "${result[$peer]}" -lt "${result[$fastest]}" ]; then fastest="$peer"; fi
    done
    for name in "$ours" "$@"; do echo "  $name: $(secs "${result[$name]}") s"; done
    awk -v a="${result[$ours]}" -v b="${result[$fastest]}" -v f="$fastest" -v t="$target" \
        'BEGIN { printf "  %s / fastest peer (%s): %.2f (target <= %s)\n", "ratio", f, a / b, t }'
}
report "tgz: kestra-cli list" 1.2 "tgz: bsdtar -tvf"
report "tgz: kestra-cli extract" 1.2 "tgz: bsdtar -x"
report "7z: kestra-cli list" 1.2 "7z: 7zz l" "7z: bsdtar -tvf"
report "7z: kestra-cli extract" 1.2 "7z: 7zz x" "7z: bsdtar -x"
