#!/bin/sh
# Peak memory and time of listing a ZIP of many entries: kestra-cli list against bsdtar -tvf, in
# the same run, the tools taking turns.
#
# bench/list_memory.sh [BUILD_FOLDER]   ENTRIES=N (200000), REPS=N (3), WORK=folder for the archive
set -e
build=${1:-build}
entries=${ENTRIES:-200000}
reps=${REPS:-3}
work=${WORK:-/tmp/kestra-bench}
here=$(dirname "$0")
mkdir -p "$work"
archive="$work/list$entries.zip"
[ -f "$archive" ] || python3 "$here/make_list_zip.py" "$archive" "$entries"
tiny="$work/list1.zip"
[ -f "$tiny" ] || python3 "$here/make_list_zip.py" "$tiny" 1
cat "$archive" > /dev/null # warm the page cache

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo "$entries entries ($(du -h "$archive" | cut -f1)), $reps runs each"
# One run: wall seconds, CPU seconds and peak resident KiB (GNU time), the output checked.
run() {
    name=$1
    shift
    out=$(mktemp)
    /usr/bin/time -f "%e %U %S %M" -o "$out.time" "$@" > "$out"
    lines=$(wc -l < "$out")
    set -- $(cat "$out.time")
    printf "%-10s %7.2f s wall %7.2f s cpu %8d KiB peak %8d lines\n" "$name" "$1" \
        "$(awk "BEGIN { print $2 + $3 }")" "$4" "$lines"
    echo "$name $4" >> "$work/list_memory.peaks"
    rm -f "$out" "$out.time"
}
rm -f "$work/list_memory.peaks"
run kestra-1 "$build/kestra-cli" list "$tiny"
i=0
while [ "$i" -lt "$reps" ]; do
    run kestra-cli "$build/kestra-cli" list "$archive"
    run bsdtar bsdtar -tvf "$archive"
    i=$((i + 1))
done
awk -v n="$entries" '
    $1 == "kestra-1" { base = $2 }
    $1 != "kestra-1" { if (!($1 in best) || $2 < best[$1]) best[$1] = $2 }
    END {
        for (t in best)
            printf "%-10s lowest peak %6.1f MiB\n", t, best[t] / 1024
        printf "kestra-cli per entry (peak less a one-entry listing): %.0f bytes\n",
            (best["kestra-cli"] - base) * 1024 / n
        printf "kestra-cli / bsdtar peak: %.2f\n", best["kestra-cli"] / best["bsdtar"]
    }' "$work/list_memory.peaks"
rm -f "$work/list_memory.peaks"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
