#!/usr/bin/env bash
# Lists and extracts the largest readable RAR fixture with kestra-cli and with bsdtar in the same
# run, several times each, and prints the median times and the ratio to the faster peer. 7zz is
# timed too when it can open RAR (the Debian build has no RAR codec and is then left out).
#
# Usage: bench/rar_bench.sh [BUILD_FOLDER] [ARCHIVE]   (REPS=N sets the repetitions, default 30)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
fixtures="${KESTRA_FIXTURES:-$root/../shared/fixtures}"
archive="${2:-$fixtures/rar/Rar5.comment.rar}"
reps="${REPS:-30}"
[ -x "$build/kestra-cli" ] || { echo "rar_bench: $build/kestra-cli is missing" >&2; exit 1; }
[ -f "$archive" ] || { echo "rar_bench: $archive is missing" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kestra-rar-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cat "$archive" >/dev/null

peers=(bsdtar)
if command -v 7zz >/dev/null && 7zz l "$archive" >/dev/null 2>&1; then peers+=(7zz); fi

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run() { # tool operation
    local out="$work/out"
    rm -rf "$out"; mkdir -p "$out"
    case "$1/$2" in
        kestra/list) "$build/kestra-cli" list "$archive" >/dev/null 2>&1 ;;
        kestra/extract) "$build/kestra-cli" extract -o "$out" "$archive" >/dev/null 2>&1 ;;
        bsdtar/list) bsdtar -tf "$archive" >/dev/null ;;
        bsdtar/extract) (cd "$out" && bsdtar -xf "$archive") ;;
        7zz/list) 7zz l "$archive" >/dev/null ;;
        7zz/extract) 7zz x -y -o"$out" "$archive" >/dev/null ;;
    esac
}

echo "archive: $archive ($(stat -c %s "$archive") bytes), $reps runs each, warm page cache"
for op in list extract; do
    declare -A med=()
    for tool in kestra "${peers[@]}"; do
        times=()
        for _ in $(seq 1 "$reps"); do
            start=$(now); run "$tool" "$op"; times+=($(( $(now) - start )))
        done
        med[$tool]=$(median "${times[@]}")
        printf '%-8s %-7s median %.2f ms\n' "$tool" "$op" "$(awk -v n="${med[$tool]}" 'BEGIN { print n / 1e6 }')"
    done
    fastest=""
    for tool in "${peers[@]}"; do
        if [ -z "$fastest" ] || [ "${med[$tool]%.*}" -lt "${med[$fastest]%.*}" ]; then fastest=$tool; fi
    done
    awk -v k="${med[kestra]}" -v p="${med[$fastest]}" -v f="$fastest" -v op="$op" 'BEGIN {
        r = k / p
        printf "%s: kestra-cli / %s = %.2f (target <= 1.20: %s)\n\n", op, f, r, (r <= 1.2) ? "met" : "MISSED" }'
    unset med
done
