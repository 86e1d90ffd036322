#!/bin/sh
# The archive window on ZIP archives of 100,000 and 1,000,000 entries, offscreen: the time of
# each step after the listing and the memory per entry, one process per archive.
#
# bench/archform_bench.sh [BUILD_FOLDER]     WORK=folder for the archives (default /tmp/kestra-bench)
set -e
build=${1:-build}
work=${WORK:-/tmp/kestra-bench}
here=$(dirname "$0")
mkdir -p "$work"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for count in 100000 1000000; do
    archive="$work/list$count.zip"
    [ -f "$archive" ] || python3 "$here/make_list_zip.py" "$archive" "$count"
    echo "== $count entries ($(du -h "$archive" | cut -f1))"
    "$build/bench_archform" "$archive"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
