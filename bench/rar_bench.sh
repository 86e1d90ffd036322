#!/usr/bin/env bash
# Lists and extracts RAR archives with kestra-cli, bsdtar and unar in the same run, several times
# each, and prints the median times and kestra-cli's ratio to the fastest peer that succeeds.
#
# No tool here writes compressed RAR, so two sets are timed:
# - the fixtures, the largest of each kind (RAR 3, RAR 3 solid, RAR 2.0 volume set, RAR 5, RAR 5
#   volume set), each about 60 KB packed and 100 KB unpacked. At that size every figure is mostly
#   the start-up of the program, so each tool's start-up alone (printing its version, or
#   `kestra-cli kinds`) is timed too and the time beyond it is shown as "work". The solid and
#   RAR 2.0 archives are decoded by unar under kestra-cli, so there kestra-cli's time holds a
#   start of unar as well;
# - a large stored RAR 4 archive (BIG_MB megabytes in BIG_ENTRIES entries, default 200 and 400)
#   written by bench_make_rar, which measures the data path: kestra-cli with libarchive (its
#   decoder for such an archive) and with unar forced (KESTRA_RAR_DECODER=unar, the path solid and
#   RAR 2.0 data take), next to bsdtar and unar.
# A peer that fails on an archive (bsdtar on solid RAR 3, RAR 2.0 data and volume sets), or that
# exits 0 having listed or extracted only part of it (checked against kestra-cli's listing), is marked
# and left out of the ratio. 7zz is timed too when it can open RAR (the Debian build has no RAR
# codec and is then left out). The tools take turns run by run.
#
# Usage: bench/rar_bench.sh [BUILD_FOLDER] [ARCHIVE...]
#        REPS=N repetitions for the fixtures (default 20), BIG_REPS=N for the large archive
#        (default 5), BIG_MB=0 leaves the large archive out.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
shift || true
fixtures="${KESTRA_FIXTURES:-$root/../shared/fixtures}"
reps="${REPS:-20}"
big_mb="${BIG_MB:-200}"
big_entries="${BIG_ENTRIES:-400}"
big_reps="${BIG_REPS:-5}"
[ -x "$build/kestra-cli" ] || { echo "rar_bench: $build/kestra-cli is missing" >&2; exit 1; }
if [ $# -gt 0 ]; then
    archives=("$@")
else
    archives=("$fixtures/rar/Rar.rar" "$fixtures/rar/Rar.solid.rar" "$fixtures/rar/Rar2.multi.rar"
              "$fixtures/rar/Rar5.comment.rar" "$fixtures/rar/Rar5.multi.part01.rar")
fi
for a in "${archives[@]}"; do
    [ -f "$a" ] || { echo "rar_bench: $a is missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kestra-rar-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

peers=(bsdtar)
command -v unar >/dev/null && peers+=(unar)
if command -v 7zz >/dev/null && 7zz l "${archives[0]}" >/dev/null 2>&1; then peers+=(7zz); fi

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.0f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v n="$1" 'BEGIN { printf "%.2f", n / 1e6 }'; }

# Runs one tool once; its exit status says whether it succeeded.
run() { # tool operation archive
    local out="$work/out"
    rm -rf "$out"; mkdir -p "$out"
    case "$1/$2" in
        kestra/start) "$build/kestra-cli" kinds >/dev/null 2>&1 ;;
        kestra/list) "$build/kestra-cli" list "$3" >"$work/listing" 2>&1 ;;
        kestra/extract) "$build/kestra-cli" extract -o "$out" "$3" >/dev/null 2>&1 ;;
        kestra-unar/start) "$build/kestra-cli" kinds >/dev/null 2>&1 ;;
        kestra-unar/list) KESTRA_RAR_DECODER=unar "$build/kestra-cli" list "$3" >"$work/listing" 2>&1 ;;
        kestra-unar/extract) KESTRA_RAR_DECODER=unar "$build/kestra-cli" extract -o "$out" "$3" >/dev/null 2>&1 ;;
        bsdtar/start) bsdtar --version >/dev/null ;;
        bsdtar/list) bsdtar -tf "$3" >"$work/listing" 2>&1 ;;
        bsdtar/extract) (cd "$out" && bsdtar -xf "$3" >/dev/null 2>&1) ;;
        unar/start) unar -v >/dev/null ;;
        unar/list) lsar "$3" >"$work/listing" 2>&1 ;;
        unar/extract) unar -q -D -o "$out" "$3" </dev/null >/dev/null 2>&1 ;;
        7zz/start) 7zz i >/dev/null ;;
        7zz/list) 7zz l "$3" >"$work/listing" 2>&1 ;;
        7zz/extract) 7zz x -y -o"$out" "$3" >/dev/null 2>&1 ;;
    esac
}

# Sets cpu_now to the CPU nanoseconds (user + system) of the children this shell has waited for
# so far. The times builtin must run in this shell, not in a command substitution's subshell, so
# its output goes through a file.
children_cpu() {
    times > "$work/times"
    cpu_now=$(awk 'NR == 2 {
        t = 0
        for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
        printf "%.0f\n", t * 1e9 }' "$work/times")
}

# What the archive holds, from kestra-cli's listing: writes the stored names of the entries with
# data to $work/names and prints their total size.
expect() { # archive
    "$build/kestra-cli" list --json "$1" 2>/dev/null | python3 -c '
import json, sys
files = [e for e in json.load(sys.stdin) if e["size"] > 0]
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("".join(e["path"] + "\n" for e in files))
print(sum(e["size"] for e in files))' "$work/names"
}

# Whether the run just made did the whole operation: a listing names every entry with data, an
# extraction wrote all their bytes. Some tools exit 0 after reading only part of an archive (bsdtar
# given the first volume of a RAR 5 set lists and extracts the first file alone).
complete() { # operation
    case "$1" in
        list) python3 -c '
import sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
names = open(sys.argv[2], encoding="utf-8").read().splitlines()
sys.exit(0 if all(name in text for name in names) else 1)' "$work/listing" "$work/names" ;;
        extract) [ "$(find "$work/out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')" = "$expected_bytes" ] ;;
        *) true ;;
    esac
}

# Times the tools on one operation: med[tool] and cpu[tool] (arrays of the caller) receive the
# median wall-clock and the median CPU nanoseconds of reps runs (CPU of the program and of the
# programs it waits for, such as unar under kestra-cli), or "fail" when a first, untimed run fails,
# or "incomplete" when it exits 0 without doing the whole operation. The tools take turns, one run
# of each per round, so that a slow spell of the machine falls on all of them alike.
timed() { # operation archive tool...
    local op="$1" archive="$2" tool t0 c0
    shift 2
    local -a able=()
    declare -A walls=() cpus=()
    for tool in "$@"; do
        if ! run "$tool" "$op" "$archive"; then med[$tool]=fail
        elif ! complete "$op"; then med[$tool]=incomplete
        else able+=("$tool"); fi
    done
    for _ in $(seq 1 "$reps"); do
        for tool in "${able[@]}"; do
            children_cpu; c0=$cpu_now; t0=$(now)
            run "$tool" "$op" "$archive" || true
            walls[$tool]+=" $(( $(now) - t0 ))"
            children_cpu; cpus[$tool]+=" $(( cpu_now - c0 ))"
        done
    done
    for tool in "${able[@]}"; do
        med[$tool]=$(median ${walls[$tool]})
        cpu[$tool]=$(median ${cpus[$tool]})
    done
}

echo "$(date -u '+%F %T UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg), $reps runs each, warm page cache"
declare -A start=() startcpu=() med=() cpu=()
timed start "" kestra "${peers[@]}"
for tool in kestra "${peers[@]}"; do
    start[$tool]=${med[$tool]}; startcpu[$tool]=${cpu[$tool]}
    printf 'start-up %-7s %8s ms   CPU %8s ms\n' "$tool" "$(ms "${start[$tool]}")" \
        "$(ms "${startcpu[$tool]}")"
done
echo

# The archive and the volumes that follow it (x.rar x.r00 x.r01 ... or x.part1.rar x.part2.rar ...).
volumes() {
    local a="$1"
    if [[ "$a" =~ ^(.*\.part)[0-9]+\.rar$ ]]; then
        ls "${BASH_REMATCH[1]}"*.rar
    else
        ls "$a" "${a%.*}".[r-z][0-9][0-9] 2>/dev/null || true
    fi
}

# Times every tool on one archive and prints the ratios; $1 is the list of kestra-cli variants.
bench_archive() { # "kestra variants" archive
    local archive="$2" total=0 f op tool fastest k
    local -a ours=($1)
    for f in $(volumes "$archive"); do total=$((total + $(stat -c %s "$f"))); done
    echo "$(basename "$archive") ($(stat -c %s "$archive") bytes; $(volumes "$archive" | wc -l) volume(s), $total bytes)"
    cat $(volumes "$archive") >/dev/null
    expected_bytes=$(expect "$archive")
    for op in list extract; do
        med=(); cpu=()
        timed "$op" "$archive" "${ours[@]}" "${peers[@]}"
        for tool in "${ours[@]}" "${peers[@]}"; do
            if [ "${med[$tool]}" = fail ]; then
                printf '  %-11s %-7s fails\n' "$tool" "$op"
            elif [ "${med[$tool]}" = incomplete ]; then
                printf '  %-11s %-7s incomplete (exits 0, but lists or writes only part of the archive)\n' "$tool" "$op"
            else
                printf '  %-11s %-7s median %9s ms   work %9s ms   CPU %9s ms   CPU work %9s ms\n' \
                    "$tool" "$op" "$(ms "${med[$tool]}")" "$(ms $(( ${med[$tool]} - ${start[$tool]} )))" \
                    "$(ms "${cpu[$tool]}")" "$(ms $(( ${cpu[$tool]} - ${startcpu[$tool]} )))"
            fi
        done
        # The fastest peer that succeeds, by wall-clock and by CPU time.
        fastest=""; fastestcpu=""
        for tool in "${peers[@]}"; do
            case "${med[$tool]}" in fail | incomplete) continue ;; esac
            if [ -z "$fastest" ] || [ "${med[$tool]}" -lt "${med[$fastest]}" ]; then fastest=$tool; fi
            if [ -z "$fastestcpu" ] || [ "${cpu[$tool]}" -lt "${cpu[$fastestcpu]}" ]; then fastestcpu=$tool; fi
        done
        for k in "${ours[@]}"; do
            if [[ "${med[$k]}" != fail && "${med[$k]}" != incomplete && -n "$fastest" ]]; then
                awk -v k="${med[$k]}" -v p="${med[$fastest]}" -v f="$fastest" \
                    -v kc="${cpu[$k]}" -v pc="${cpu[$fastestcpu]}" -v fc="$fastestcpu" -v op="$op" -v who="$k" 'BEGIN {
                    r = k / p; rc = (pc > 0) ? kc / pc : 0
                    printf "  %s: %s / %s = %.2f (target <= 1.20: %s); CPU %s / %s = %.2f\n", op, who, f, r,
                        (r <= 1.2) ? "met" : "MISSED", who, fc, rc }'
            fi
        done
    done
    echo
}

for archive in "${archives[@]}"; do
    bench_archive kestra "$archive"
done

if [ "$big_mb" -gt 0 ]; then
    maker="$build/bench_make_rar"
    [ -x "$maker" ] || { echo "rar_bench: $maker is missing (ninja bench_make_rar)" >&2; exit 1; }
    "$maker" "$work/big.rar" "$big_mb" "$big_entries"
    start[kestra-unar]=${start[kestra]}
    startcpu[kestra-unar]=${startcpu[kestra]}
    reps=$big_reps
    echo "large stored RAR 4 archive, $big_entries entries, $reps runs each:"
    bench_archive "kestra kestra-unar" "$work/big.rar"
fi
echo "$(date -u '+%F %T UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
