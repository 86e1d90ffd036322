#!/usr/bin/env bash
# Repairs a ~300 MB ZIP whose central directory is cut off, with kestra-cli repair and with
# zip -FF, in the same run; prints wall time and peak memory of each (GNU time).
# usage: bench/zip_repair.sh [BUILD_FOLDER]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/kestra-cli"
[ -x "$cli" ] || { echo "zip_repair: $cli missing (build kestra-cli)" >&2; exit 1; }
for tool in zip /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "zip_repair: $tool missing" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 30 files of 10 MB: half random (stored as they are), half text (deflated).
mkdir "$work/src"
for i in $(seq 1 15); do
    head -c 10M /dev/urandom >"$work/src/random$i.bin"
    yes "line $i of a text file that deflates well" | head -c 10M >"$work/src/text$i.txt"
done
(cd "$work/src" && zip -q -r ../whole.zip .)
size=$(stat -c %s "$work/whole.zip")
# Cut the archive in the middle of its central directory.
central=$(grep -obUaP 'PK\x01\x02' "$work/whole.zip" | head -1 | cut -d: -f1)
head -c $((central + 100)) "$work/whole.zip" >"$work/cut.zip"
echo "archive: $size bytes, cut at $((central + 100))"

measure() {
    local label=$1
    shift
    /usr/bin/time -f "$label: %e s wall, %M KB peak memory" "$@" >/dev/null 2>"$work/time.txt" ||
        { cat "$work/time.txt" >&2; return 1; }
    tail -1 "$work/time.txt"
}
measure "kestra-cli repair" "$cli" repair "$work/cut.zip" "$work/kestra.zip"
# zip -FF asks whether a cut archive is a single-disk one; the answer is yes.
measure "zip -FF" sh -c "yes | zip -FF '$work/cut.zip' --out '$work/zipff.zip'"
if command -v 7zz >/dev/null; then
    7zz t "$work/kestra.zip" >/dev/null && echo "kestra-cli output passes 7zz t"
fi
