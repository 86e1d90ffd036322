#!/usr/bin/env bash
# Times kestra-cli on ZIP archives next to the peers in the same run:
#   - listing a ZIP of ENTRIES small entries (kestra-cli list, unzip -l, bsdtar -tf);
#   - extracting a ZIP of a tree of many small files, SMALL_TREE zipped with zip -r (kestra-cli,
#     unzip, bsdtar);
#   - extracting a ZIP of several large entries, SIZE_MB megabytes in 50 MB entries (kestra-cli,
#     unzip, bsdtar), which kestra-cli inflates on all cores;
#   - start-up: listing a ZIP of one tiny entry (kestra-cli list, bsdtar -tf), STARTUP_REPS times.
# Prints each run's wall and CPU (user + system) seconds, the medians and the ratios to bsdtar
# and to the fastest peer, by wall time and by CPU time.
#
# Usage: bench/zip_bench.sh [BUILD_FOLDER]
#   (default: build; REPS=N (3), ENTRIES=N (200000), SIZE_MB=N (500), SMALL_TREE=folder
#   (/usr/include), STARTUP_REPS=N (30))
# The inputs are made under $TMPDIR (default /tmp) and removed at the end. The page cache is
# warm: the archives are read once before timing. The tools of a comparison take turns, and
# every extraction starts after a sync with an empty target folder. Run it with `nice -n -20`
# on a busy machine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
reps="${REPS:-3}"
entries="${ENTRIES:-200000}"
size_mb="${SIZE_MB:-500}"
small_tree="${SMALL_TREE:-/usr/include}"
startup_reps="${STARTUP_REPS:-30}"
for program in kestra-cli bench_make_zip unzdll.so; do
    if [ ! -e "$build/$program" ]; then
        echo "zip_bench: $build/$program is missing; build first" >&2
        exit 1
    fi
done
[ -x /usr/bin/time ] || { echo "zip_bench: /usr/bin/time is not installed" >&2; exit 1; }
for tool in unzip bsdtar zip; do
    command -v "$tool" >/dev/null || { echo "zip_bench: $tool is not installed" >&2; exit 1; }
done
[ -d "$small_tree" ] || { echo "zip_bench: $small_tree is not a folder" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kestra-zip-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "making the inputs in $work"
"$build/bench_make_zip" many "$work/many.zip" "$entries"
"$build/bench_make_zip" large "$work/large.zip" "$size_mb"
# Files only: links are stored as the files they lead to, folders get no entries of their own.
(cd "$(dirname "$small_tree")" && zip -q -r -D "$work/small.zip" "$(basename "$small_tree")")
small_files=$(unzip -Z1 "$work/small.zip" | grep -vc '/$' || true)
echo tiny > "$work/tiny.txt"
(cd "$work" && zip -q tiny.zip tiny.txt)
ls -l "$work"/*.zip
cat "$work"/*.zip >/dev/null

bench=zip_bench
source "$root/bench/timing.sh"

cli="$build/kestra-cli"
many_list() { "$cli" list "$work/many.zip"; }
unzip_list() { unzip -l "$work/many.zip"; }
bsdtar_list() { bsdtar -tf "$work/many.zip"; }
small_kestra() { "$cli" extract --overwrite -o "$work/out" "$work/small.zip"; }
small_unzip() { unzip -q -o "$work/small.zip" -d "$work/out"; }
small_bsdtar() { bsdtar -xf "$work/small.zip" -C "$work/out"; }
large_kestra() { "$cli" extract --overwrite -o "$work/out" "$work/large.zip"; }
large_unzip() { unzip -q -o "$work/large.zip" -d "$work/out"; }
large_bsdtar() { bsdtar -xf "$work/large.zip" -C "$work/out"; }
tiny_kestra() { "$cli" list "$work/tiny.zip"; }
tiny_bsdtar() { bsdtar -tf "$work/tiny.zip"; }
export -f many_list unzip_list bsdtar_list small_kestra small_unzip small_bsdtar large_kestra \
    large_unzip large_bsdtar tiny_kestra tiny_bsdtar
export cli work

large_files=$(( (size_mb + 49) / 50 ))
time_group - "kestra-cli list" many_list "unzip -l" unzip_list "bsdtar -tf" bsdtar_list
time_group "$small_files" "small: kestra-cli extract" small_kestra \
    "small: unzip" small_unzip "small: bsdtar -x" small_bsdtar
time_group "$large_files" "large: kestra-cli extract" large_kestra \
    "large: unzip" large_unzip "large: bsdtar -x" large_bsdtar
reps="$startup_reps" quiet=1 time_group - "start-up: kestra-cli list" tiny_kestra \
    "start-up: bsdtar -tf" tiny_bsdtar

echo
echo "$entries entries listed; $small_files files of $small_tree ($(du -k "$work/small.zip" | cut -f1) KB zipped)"
echo "and $size_mb MB in $large_files entries extracted; $reps runs each ($startup_reps for the"
echo "start-up), warm page cache (medians); load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
# report OURS TARGET PEER...: medians, the ratios to bsdtar (the target's reference) and to the
# fastest peer, by wall and by CPU time.
report() {
    local ours="$1" target="$2"; shift 2
    local fastest="" fastest_cpu="" bsdtar=""
    for peer in "$@"; do
        if [ -z "$fastest" ] || [ "${result[$peer]}" -lt "${result[$fastest]}" ]; then fastest="$peer"; fi
        if [ -z "$fastest_cpu" ] || [ "${cpu[$peer]}" -lt "${cpu[$fastest_cpu]}" ]; then fastest_cpu="$peer"; fi
        case "$peer" in *bsdtar*) bsdtar="$peer" ;; esac
    done
    for name in "$ours" "$@"; do
        if [ "${result[$name]}" -lt 1000000000 ]; then
            echo "  $name: $(msecs "${result[$name]}") ms wall, $(msecs "${cpu[$name]}") ms CPU"
        else
            echo "  $name: $(secs "${result[$name]}") s wall, $(secs "${cpu[$name]}") s CPU"
        fi
    done
    awk -v a="${result[$ours]}" -v b="${result[$bsdtar]}" -v c="${cpu[$ours]}" \
        -v d="${cpu[$bsdtar]}" -v t="$target" \
        'BEGIN { printf "  ratio / bsdtar: %.2f wall (target <= %s), %.2f CPU\n", a / b, t, c / d }'
    awk -v a="${result[$ours]}" -v b="${result[$fastest]}" -v f="$fastest" \
        -v c="${cpu[$ours]}" -v d="${cpu[$fastest_cpu]}" -v g="$fastest_cpu" \
        'BEGIN { printf "  ratio / fastest peer: %.2f wall (%s), %.2f CPU (%s)\n", a / b, f, c / d, g }'
}
report "kestra-cli list" 1.0 "unzip -l" "bsdtar -tf"
report "small: kestra-cli extract" 1.0 "small: unzip" "small: bsdtar -x"
report "large: kestra-cli extract" 0.6 "large: unzip" "large: bsdtar -x"
report "start-up: kestra-cli list" 1.0 "start-up: bsdtar -tf"
