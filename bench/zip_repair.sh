#!/usr/bin/env bash
# Repairs ZIP archives whose central directory is cut off, with kestra-cli repair and with
# zip -FF, in the same run: a large one (~315 MB) and a small one (~1.5 MB). Prints wall time and
# peak memory (GNU time) of each run and the medians.
#
# usage: bench/zip_repair.sh [BUILD_FOLDER]   (default build; REPS=N, LARGE_FILES=N, SMALL_FILES=N)
# Each file is 10 MB (large) or 100 KB (small), half random bytes (stored), half text (deflated).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/kestra-cli"
reps="${REPS:-3}"
large_files="${LARGE_FILES:-60}"
small_files="${SMALL_FILES:-30}"
[ -x "$cli" ] || { echo "zip_repair: $cli missing (build kestra-cli)" >&2; exit 1; }
for tool in zip /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "zip_repair: $tool missing" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/kestra-zip-repair.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# make_cut NAME FILES BYTES_PER_FILE: NAME.zip of FILES files, cut in its central directory.
make_cut() {
    local name=$1 files=$2 bytes=$3
    local src="$work/src-$name"
    mkdir "$src"
    for i in $(seq 1 $((files / 2))); do
        head -c "$bytes" /dev/urandom >"$src/random$i.bin"
        # Text made in one go: "yes | head" would fail the pipe under pipefail.
        python3 -c "import sys; line = b'line $i of a text file that deflates well\n'; \
sys.stdout.buffer.write((line * ($bytes // len(line) + 1))[:$bytes])" >"$src/text$i.txt"
    done
    (cd "$src" && zip -q -r "$work/$name-whole.zip" .)
    rm -rf "$src"
    local central
    # The end record (no comment: the last 22 bytes) holds where the central directory starts.
    central=$(python3 -c "import struct, sys; d = open(sys.argv[1], 'rb'); d.seek(-22, 2); \
e = d.read(22); print(struct.unpack('<I', e[16:20])[0] if e[:4] == b'PK\x05\x06' else -1)" \
        "$work/$name-whole.zip")
    [ "$central" -gt 0 ] || { echo "zip_repair: no central directory in $name" >&2; exit 1; }
    head -c $((central + 100)) "$work/$name-whole.zip" >"$work/$name.zip"
    echo "$name: $(stat -c %s "$work/$name-whole.zip") bytes, cut at $((central + 100))"
    rm "$work/$name-whole.zip"
}

# measure LABEL COMMAND...: runs COMMAND reps times; prints each run, the median wall and CPU
# (user + system) times and the largest peak memory. On a loaded machine the wall time mostly
# measures the wait for a core; the CPU time still compares the work done.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
measure() {
    local label=$1
    shift
    local times=() cpus=() peak=0
    for rep in $(seq 1 "$reps"); do
        rm -f "$work/out.zip"
        /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
            { echo "zip_repair: $label failed:" >&2; cat "$work/err.txt" >&2; exit 1; }
        read -r secs kb user system <"$work/time.txt"
        local cpu
        cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
        times+=("$secs")
        cpus+=("$cpu")
        [ "$kb" -gt "$peak" ] && peak=$kb
        echo "  run $rep: $label $secs s wall, $cpu s CPU, $kb KB"
    done
    echo "  $label: median $(median "${times[@]}") s wall, $(median "${cpus[@]}") s CPU, peak $peak KB"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
make_cut small "$small_files" $((100 * 1024))
make_cut large "$large_files" $((10 * 1024 * 1024))
cat "$work"/*.zip >/dev/null
for name in small large; do
    echo "$name:"
    measure "kestra-cli repair" "$cli" repair "$work/$name.zip" "$work/out.zip"
    if command -v 7zz >/dev/null; then
        7zz t "$work/out.zip" >/dev/null && echo "  kestra-cli output passes 7zz t"
    fi
    # zip -FF asks whether a cut archive is a single-disk one; the answer is yes.
    measure "zip -FF" sh -c "yes | zip -FF '$work/$name.zip' --out '$work/out.zip'"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
