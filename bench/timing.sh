# Timing helpers the comparison scripts source (common_bench.sh, zip_bench.sh). They expect
# $work (a scratch folder; extractions go to $work/out), $reps (runs per tool) and $bench (the
# script's name, for messages); $quiet=1 leaves out the line of each run.

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.0f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }
msecs() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }

# check_out COUNT: the last extraction left COUNT files below $work/out.
check_out() {
    local found; found=$(find "$work/out" -type f | wc -l)
    if [ "$found" -ne "$1" ]; then
        echo "$bench: the extraction left $found files, expected $1" >&2
        exit 1
    fi
}

declare -A result cpu times_of cpus_of
# One timed run of a command given as a shell function. The target folder is emptied and the
# file system synced first, outside the clock, so that no run pays for writing back what an
# earlier one (of any tool) left behind. Arguments: name, file count to check (or -), function.
time_one() {
    local name="$1" files="$2" command="$3"
    rm -rf "$work/out"; mkdir -p "$work/out"; sync
    local start; start=$(now)
    /usr/bin/time -f '%U %S' -o "$work/cpu" bash -c "$command" >/dev/null 2>&1 ||
        { echo "$bench: $name failed" >&2; exit 1; }
    local wall=$(( $(now) - start ))
    local used; used=$(awk '{ printf "%.0f", ($1 + $2) * 1e9 }' "$work/cpu")
    [ "$files" = "-" ] || check_out "$files"
    times_of[$name]+=" $wall"; cpus_of[$name]+=" $used"
    [ "${quiet:-0}" = 1 ] || echo "run: $name $(secs "$wall") s wall, $(secs "$used") s CPU"
}
# Times the tools of one comparison $reps times each, taking turns (one run of each per round),
# so that a slow spell of the machine falls on all of them alike, and keeps the median wall and
# CPU times in result[] and cpu[]. Arguments: files (or -), then pairs of name and function.
time_group() {
    local files="$1"; shift
    local rep i
    for rep in $(seq 1 "$reps"); do
        for (( i = 1; i <= $#; i += 2 )); do
            local name="${!i}" next=$(( i + 1 ))
            time_one "$name" "$files" "${!next}"
        done
    done
    for (( i = 1; i <= $#; i += 2 )); do
        local name="${!i}"
        result[$name]=$(median ${times_of[$name]})
        cpu[$name]=$(median ${cpus_of[$name]})
    done
}
