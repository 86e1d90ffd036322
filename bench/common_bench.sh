#!/usr/bin/env bash
# Times kestra-cli on the common-archiver kinds next to the peers in the same run: listing and
# extracting a .tar.gz of SIZE_MB megabytes (kestra-cli, bsdtar) and a 7z of ENTRIES small files
# (kestra-cli, 7zz, bsdtar). Prints each run's wall and CPU (user + system) seconds, the medians
# and the ratios to the fastest peer, by wall time and by CPU time.
#
# Usage: bench/common_bench.sh [BUILD_FOLDER]   (default: build; REPS=N, SIZE_MB=N, ENTRIES=N)
# The inputs are made under $TMPDIR (default /tmp) and removed at the end. The page cache is
# warm: the archives are read once before timing. The tools of a comparison take turns, and
# every run starts after a sync with an empty target folder. Run it with `nice -n -20` on a busy
# machine.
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
[ -x /usr/bin/time ] || { echo "common_bench: /usr/bin/time is not installed" >&2; exit 1; }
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

bench=common_bench
source "$root/bench/timing.sh"

large_files=$(( (size_mb + 3) / 4 ))
cli="$build/kestra-cli"
tgz="$work/large.tar.gz"
many="$work/many.7z"
kestra_tgz_list() { "$cli" list "$tgz"; }
bsdtar_tgz_list() { bsdtar -tvf "$tgz"; }
kestra_tgz_extract() { "$cli" extract --overwrite -o "$work/out" "$tgz"; }
bsdtar_tgz_extract() { bsdtar -xf "$tgz" -C "$work/out"; }
kestra_7z_list() { "$cli" list "$many"; }
sevenzip_7z_list() { 7zz l "$many"; }
bsdtar_7z_list() { bsdtar -tvf "$many"; }
kestra_7z_extract() { "$cli" extract --overwrite -o "$work/out" "$many"; }
sevenzip_7z_extract() { 7zz x -y -o"$work/out" "$many"; }
bsdtar_7z_extract() { bsdtar -xf "$many" -C "$work/out"; }
export -f kestra_tgz_list bsdtar_tgz_list kestra_tgz_extract bsdtar_tgz_extract kestra_7z_list \
    sevenzip_7z_list bsdtar_7z_list kestra_7z_extract sevenzip_7z_extract bsdtar_7z_extract
export cli tgz many work

time_group - "tgz: kestra-cli list" kestra_tgz_list "tgz: bsdtar -tvf" bsdtar_tgz_list
time_group "$large_files" "tgz: kestra-cli extract" kestra_tgz_extract \
    "tgz: bsdtar -x" bsdtar_tgz_extract
time_group - "7z: kestra-cli list" kestra_7z_list "7z: 7zz l" sevenzip_7z_list \
    "7z: bsdtar -tvf" bsdtar_7z_list
time_group "$entries" "7z: kestra-cli extract" kestra_7z_extract "7z: 7zz x" sevenzip_7z_extract \
    "7z: bsdtar -x" bsdtar_7z_extract

echo
echo "$size_mb MB .tar.gz and $entries-file 7z, $reps runs each, warm page cache (medians);"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
# report OURS TARGET PEER...: medians and the ratios to the fastest peer (by wall and by CPU).
report() {
    local ours="$1" target="$2"; shift 2
    local fastest="" fastest_cpu=""
    for peer in "$@"; do
        if [ -z "$fastest" ] || [ "${result[$peer]}" -lt "${result[$fastest]}" ]; then fastest="$peer"; fi
        if [ -z "$fastest_cpu" ] || [ "${cpu[$peer]}" -lt "${cpu[$fastest_cpu]}" ]; then fastest_cpu="$peer"; fi
    done
    for name in "$ours" "$@"; do
        echo "  $name: $(secs "${result[$name]}") s wall, $(secs "${cpu[$name]}") s CPU"
    done
    awk -v a="${result[$ours]}" -v b="${result[$fastest]}" -v f="$fastest" -v t="$target" \
        'BEGIN { printf "  wall ratio / fastest peer (%s): %.2f (target <= %s)\n", f, a / b, t }'
    awk -v a="${cpu[$ours]}" -v b="${cpu[$fastest_cpu]}" -v f="$fastest_cpu" \
        'BEGIN { printf "  CPU ratio / fastest peer (%s): %.2f\n", f, a / b }'
}
report "tgz: kestra-cli list" 1.2 "tgz: bsdtar -tvf"
report "tgz: kestra-cli extract" 1.2 "tgz: bsdtar -x"
report "7z: kestra-cli list" 1.2 "7z: 7zz l" "7z: bsdtar -tvf"
report "7z: kestra-cli extract" 1.2 "7z: 7zz x" "7z: bsdtar -x"
