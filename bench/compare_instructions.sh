#!/usr/bin/env bash
# Compares two builds by the instructions they execute (valgrind's callgrind), which do not depend
# on other load on the machine: kestra-cli listing and extracting ZIP, PAK, tar.gz and 7z inputs,
# .RS compression and expansion of the Calgary corpus, and the directory's listing and sorting of
# 100,000 entries. Prints, per step, the instruction counts of both builds and NEW/OLD.
# usage: bench/compare_instructions.sh OLD_BUILD NEW_BUILD [CORPUS_FOLDER]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OLD_BUILD NEW_BUILD [CORPUS_FOLDER]" >&2; exit 2; }
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
corpus="${3:-$(dirname "$0")/../../shared/corpus}"
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 1; }

# .RS work on one thread: the counts then compare the same work however many cores there are.
export KESTRA_RS_WORKERS=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs, made with the new build's helpers and the peer tools.
"$new/bench_make_zip" many "$work/many.zip" 20000 >/dev/null
"$new/bench_make_pak" "$work/big.pak" 32 64 >/dev/null
mkdir -p "$work/tree"
for i in $(seq 1 40); do head -c $((i * 20000)) /dev/urandom | base64 > "$work/tree/f$i.txt"; done
tar -C "$work" -czf "$work/tree.tar.gz" tree
7zz a -bd -mx=1 "$work/tree.7z" "$work/tree" >/dev/null
calgary="$work/calgary.txt"
if [ -d "$corpus/calgary" ]; then
    cat "$corpus"/calgary/* > "$calgary"
else
    head -c 3000000 /dev/urandom | base64 > "$calgary"
fi

# Instructions executed by a command, children included (7zz and unar started by a module).
count() {
    local out="$work/cg.$RANDOM"
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out.%p" "$@" \
        >/dev/null 2>"$work/valgrind.log" || { cat "$work/valgrind.log" >&2; return 1; }
    cat "$out".* | sed -n 's/^summary: //p' | awk '{s += $1} END {print s}'
    rm -f "$out".*
}

printf '%-32s %16s %16s %8s\n' step old new new/old
step() {
    local name="$1"
    shift
    local a b
    a=$(cd "$work" && rm -rf out && mkdir out && count "${@//BUILD/$old}")
    b=$(cd "$work" && rm -rf out && mkdir out && count "${@//BUILD/$new}")
    printf '%-32s %16d %16d %8.3f\n' "$name" "$a" "$b" "$(echo "$b / $a" | bc -l)"
}

step "list zip (20,000 entries)" BUILD/kestra-cli list many.zip
step "extract zip (20,000 entries)" BUILD/kestra-cli extract -o out many.zip
step "extract pak (32 MB)" BUILD/kestra-cli extract -o out big.pak
step "list tar.gz" BUILD/kestra-cli list tree.tar.gz
step "extract tar.gz" BUILD/kestra-cli extract -o out tree.tar.gz
step "list 7z" BUILD/kestra-cli list tree.7z
step "rs compress calgary" BUILD/bench_rs --child-compress divbwt calgary.txt out/c.rs
cp "$work/out/c.rs" "$work/c.rs" 2>/dev/null || true
step "rs expand calgary" BUILD/bench_rs --child-expand c.rs out
step "directory 100,000 entries" BUILD/bench_directory --entries 100000
