#!/usr/bin/env bash
# Extracts one MSZIP cabinet of about 200 MB with kestra-cli and with cabextract in the same run
# and prints both times and their ratio (target: kestra-cli within 1.2x of cabextract).
# Usage: bench/cab_extract.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail

build=${1:-build}
size_mb=${2:-200}
cli="$build/kestra-cli"
for tool in gcab cabextract; do
    command -v "$tool" >/dev/null || { echo "cab_extract: $tool is not installed" >&2; exit 1; }
done
[ -x "$cli" ] || { echo "cab_extract: $cli not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
# Mixed content: compressible text and incompressible noise, 8 files.
per_file=$((size_mb / 8))
for i in 1 2 3 4 5 6 7 8; do
    if [ $((i % 2)) -eq 0 ]; then
        head -c "${per_file}M" /dev/urandom > "$work/in/noise$i.bin"
    else
        { yes "line $i of a text file that compresses well, with some numbers $RANDOM" || true; } |
            head -c "${per_file}M" > "$work/in/text$i.txt"
    fi
done
(cd "$work/in" && gcab -c -z "$work/big.cab" ./*)
echo "cabinet: $(stat -c %s "$work/big.cab") bytes"

time_of() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

best() { # best of three runs
    local b="" t
    for _ in 1 2 3; do
        rm -rf "$work/out"
        t=$(time_of "$@")
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" -eq 1 ]; then b=$t; fi
    done
    echo "$b"
}

ours=$(best "$cli" extract -o "$work/out" "$work/big.cab")
cmp -s "$work/out/noise2.bin" "$work/in/noise2.bin" || { echo "cab_extract: output differs" >&2; exit 1; }
peer=$(best cabextract -q -d "$work/out" "$work/big.cab")
printf 'kestra-cli  %.3f s\ncabextract  %.3f s\nratio       %.2f\n' "$ours" "$peer" \
    "$(echo "$ours / $peer" | bc -l)"
