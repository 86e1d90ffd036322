#!/bin/bash
# Runs kestra-cli and a peer tool over every archive of the shared fixtures and prints, per kind
# (the fixtures' sub-folder), how many archives list the same files, extract the same bytes,
# fail silently (kestra-cli exits 0 but writes less or other bytes than the peer) and are refused
# although the peer handles them. See README.md beside this script.
#
#   tests/compare/compare-peers.sh [--verbose] BUILD_DIR [FIXTURES_DIR]
#
# Exit status: 0 when there is no silent failure and no wrong byte, 1 otherwise, 2 on bad usage.

set -u
export LC_ALL=C.UTF-8 TZ=UTC
umask 022

verbose=0
if [ "${1:-}" = "--verbose" ]; then
    verbose=1
    shift
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    sed -n '2,9p' "$0" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
fixtures=${2:-$here/../../../shared/fixtures}
fixtures=$(cd "$fixtures" && pwd) || exit 2
cli=$build/kestra-cli
[ -x "$cli" ] || { echo "no kestra-cli in $build" >&2; exit 2; }
manifest=$fixtures/MANIFEST.md

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The manifest row of an archive: "| kind/name | bytes | variant | source | licence | password |
# entries | verified |". Later volumes of a set say "(volume of set" in the entries column.
manifest_field() { # path column
    awk -F'|' -v path="$1" -v column="$2" \
        '{ p = $2; gsub(/^ +| +$/, "", p); if (p == path) { f = $column; gsub(/^ +| +$/, "", f); print f; exit } }' \
        "$manifest"
}

# Peer tools in the order they are tried for a kind; the first that extracts with status 0 is
# the reference.
peers_for() {
    case "$1" in
    tar | cpio | ar | rpm | iso) echo "bsdtar 7zz" ;;
    7z) echo "7zz" ;;
    zip) echo "7zz bsdtar unar" ;;
    rar) echo "unar" ;;
    lha) echo "lhasa bsdtar 7zz" ;;
    cab) echo "cabextract 7zz" ;;
    arj) echo "arj unar 7zz" ;;
    *) echo "unar" ;;
    esac
}

# peer_extract TOOL ARCHIVE TARGET PASSWORD: the tool's exit status.
peer_extract() {
    local tool=$1 archive=$2 target=$3 password=$4
    mkdir -p "$target"
    case "$tool" in
    bsdtar) (cd "$target" && bsdtar -xf "$archive" ${password:+--passphrase "$password"}) ;;
    7zz) 7zz x -y -bso0 -bsp0 -o"$target" -p"$password" -- "$archive" ;;
    unar) unar -q -f -D -o "$target" ${password:+-p "$password"} "$archive" ;;
    lhasa) (cd "$target" && lhasa xq "$archive") ;;
    cabextract) cabextract -q -d "$target" "$archive" ;;
    arj)
        # arj takes a password only as a switch; run it in the target with the archive copied in.
        (cd "$target" && arj x -y ${password:+-g"$password"} "$archive") >/dev/null
        ;;
    esac
}

# The files (and links) below a folder, one "path<TAB>sha256" (links: "-> target") per line.
tree_of() {
    (cd "$1" 2>/dev/null && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort |
        while IFS= read -r path; do
            if [ -L "$path" ]; then
                printf '%s\t-> %s\n' "$path" "$(readlink "$path")"
            else
                printf '%s\t%s\n' "$path" "$(sha256sum <"$path" | cut -c1-64)"
            fi
        done)
}

# The file rows kestra-cli lists: folder rows (a path ending in "/", or no CRC as RAR shows
# them) are left out, and a leading "./" as extraction drops it.
kestra_listing() {
    awk '/^ *"crc": / { crc = $0; sub(/^ *"crc": "/, "", crc); sub(/",?$/, "", crc) }
         /^ *"path": / { path = $0; sub(/^ *"path": "/, "", path); sub(/",?$/, "", path)
                         gsub(/\\\\/, "\\", path); gsub(/\\"/, "\"", path); sub(/^\.\//, "", path)
                         if (crc != "" && path !~ /\/$/) print path }' "$1" | sort
}

declare -A total listed extracted silent wrong refused
kinds=()
silent_total=0
wrong_total=0

while IFS= read -r archive; do
    relative=${archive#"$fixtures"/}
    kind=${relative%%/*}
    case "$(manifest_field "$relative" 8)" in "(volume of set"*) continue ;; esac
    password=$(manifest_field "$relative" 7)
    case "$password" in "—" | "-") password= ;; esac
    password=${password%% *} # "password / password2 (per file)": the first one
    if [ -z "${total[$kind]+x}" ]; then
        kinds+=("$kind")
        total[$kind]=0 listed[$kind]=0 extracted[$kind]=0 silent[$kind]=0 wrong[$kind]=0 refused[$kind]=0
    fi
    total[$kind]=$((total[$kind] + 1))
    run=$work/run
    rm -rf "$run"
    mkdir -p "$run/home" "$run/k" "$run/p"

    # The peer: the first tool that extracts the archive whole.
    peer=
    for tool in $(peers_for "$kind"); do
        command -v "$tool" >/dev/null || continue
        rm -rf "$run/p"
        if timeout 120 bash -c "$(declare -f peer_extract); peer_extract \"\$@\"" _ \
            "$tool" "$archive" "$run/p" "$password" </dev/null >/dev/null 2>&1; then
            peer=$tool
            break
        fi
    done
    [ -n "$peer" ] || rm -rf "$run/p"

    password_option=()
    [ -n "$password" ] && password_option=(--password "$password")
    env -i PATH="$PATH" HOME="$run/home" XDG_CONFIG_HOME="$run/home" TMPDIR="$run/home" \
        LC_ALL=C.UTF-8 TZ=UTC timeout 120 "$cli" list --json "${password_option[@]}" "$archive" \
        </dev/null >"$run/list.json" 2>"$run/list.err"
    list_status=$?
    env -i PATH="$PATH" HOME="$run/home" XDG_CONFIG_HOME="$run/home" TMPDIR="$run/home" \
        LC_ALL=C.UTF-8 TZ=UTC timeout 120 "$cli" extract -o "$run/k" "${password_option[@]}" \
        "$archive" </dev/null >/dev/null 2>"$run/extract.err"
    extract_status=$?

    tree_of "$run/k" >"$run/k.tree"
    [ -n "$peer" ] && tree_of "$run/p" >"$run/p.tree" || : >"$run/p.tree"
    cut -f1 "$run/p.tree" >"$run/p.names"
    kestra_listing "$run/list.json" >"$run/k.names"

    note=
    if [ -z "$peer" ]; then
        # No peer reads it whole: only a success that writes nothing would be suspicious.
        if [ $extract_status -eq 0 ] && [ ! -s "$run/k.tree" ] && [ -s "$run/k.names" ]; then
            silent[$kind]=$((silent[$kind] + 1))
            silent_total=$((silent_total + 1))
            note="SILENT (listed entries, wrote nothing, exit 0)"
        else
            note="no peer extracts it; kestra list $list_status, extract $extract_status"
        fi
    else
        [ $list_status -eq 0 ] && cmp -s "$run/k.names" "$run/p.names" &&
            listed[$kind]=$((listed[$kind] + 1))
        # Bytes of the files both wrote.
        bad=$(join -t $'\t' "$run/k.tree" "$run/p.tree" | awk -F'\t' '$2 != $3' | wc -l)
        if [ "$bad" -gt 0 ]; then
            wrong[$kind]=$((wrong[$kind] + 1))
            wrong_total=$((wrong_total + 1))
            note="WRONG BYTES in $bad file(s) against $peer"
        fi
        if [ $extract_status -eq 0 ]; then
            if cmp -s "$run/k.tree" "$run/p.tree"; then
                extracted[$kind]=$((extracted[$kind] + 1))
                [ -z "$note" ] && note="same as $peer"
            else
                # Data the peer wrote that kestra-cli did not write under any name: lost. Names
                # alone may differ (archives that do not say how their names are encoded).
                missing=$(comm -23 <(cut -f2 "$run/p.tree" | sort) <(cut -f2 "$run/k.tree" | sort) |
                    wc -l)
                if [ "$missing" -gt 0 ]; then
                    silent[$kind]=$((silent[$kind] + 1))
                    silent_total=$((silent_total + 1))
                    note="SILENT: exit 0 but $missing file(s) that $peer wrote are missing"
                elif ! cmp -s <(cut -f2 "$run/p.tree" | sort) <(cut -f2 "$run/k.tree" | sort); then
                    [ -z "$note" ] && note="differs from $peer (extra files or link targets)"
                else
                    [ -z "$note" ] && note="same bytes as $peer, names differ (name encoding)"
                fi
            fi
        else
            refused[$kind]=$((refused[$kind] + 1))
            note="refused (exit $extract_status) but $peer extracts it: $(head -c 100 "$run/extract.err" | tr '\n' ' ')"
        fi
    fi
    [ $verbose -eq 1 ] && printf '%-58s %s\n' "$relative" "$note"
done < <(find "$fixtures" -type f ! -name '*.md' | sort)

printf '\n%-10s %7s %14s %17s %16s %11s %26s\n' kind archives listing-equal extraction-equal \
    silent-failures wrong-bytes refused-but-peer-handles
for kind in "${kinds[@]}"; do
    printf '%-10s %7d %14d %17d %16d %11d %26d\n' "$kind" "${total[$kind]}" "${listed[$kind]}" \
        "${extracted[$kind]}" "${silent[$kind]}" "${wrong[$kind]}" "${refused[$kind]}"
done
printf '\nsilent failures %d, wrong bytes %d\n' "$silent_total" "$wrong_total"
[ $silent_total -eq 0 ] && [ $wrong_total -eq 0 ]
