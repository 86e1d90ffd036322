#!/usr/bin/env bash
# Compares what two Kestra builds do with every archive in a fixtures folder, to show that a change
# meant to keep behaviour (a restructuring, a move of code) really kept it.
#
# usage: tests/compare/compare-builds.sh [--timeout SECONDS] [--keep] OLD_BUILD NEW_BUILD [FIXTURES]
#
# OLD_BUILD and NEW_BUILD are build folders holding kestra-cli and its modules. FIXTURES defaults to
# ../shared/fixtures beside the source tree (the KESTRA_FIXTURES default). For every archive the
# script runs, with the old build and then with the new one:
#   list        kestra-cli list --json ARCHIVE
#   extract     kestra-cli extract -o OUT ARCHIVE, then records the tree written to OUT
#   test        kestra-cli test ARCHIVE
# and, where MANIFEST.md in the fixtures folder gives a password, also "extract-pw" and "test-pw"
# with --password. It prints one line per archive (same / DIFFERS) with a unified diff of each
# differing step, and a summary. Exit status: 0 everything identical, 1 a difference, 2 bad usage or
# a failure of the script itself. --keep leaves every run's folder and record for inspection.
# More in tests/compare/README.md.
set -uo pipefail

usage()
{
    echo "usage: $0 [--timeout SECONDS] [--keep] OLD_BUILD_DIR NEW_BUILD_DIR [FIXTURES_DIR]" >&2
    exit 2
}

fail()
{
    echo "compare-builds: $*" >&2
    exit 2
}

timeout_seconds=60
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
    --timeout)
        [ $# -ge 2 ] || usage
        timeout_seconds="$2"
        shift 2
        ;;
    --timeout=*)
        timeout_seconds="${1#--timeout=}"
        shift
        ;;
    --keep)
        keep=1
        shift
        ;;
    -h | --help) usage ;;
    --)
        shift
        break
        ;;
    -*) usage ;;
    *) break ;;
    esac
done
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    usage
fi
[[ "$timeout_seconds" =~ ^[1-9][0-9]*$ ]] || fail "--timeout takes a whole number of seconds"

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Build folders are taken in their canonical form: kestra-cli finds its program folder through
# /proc/self/exe, which gives the canonical path, and that is the text normalised below.
build_dir()
{
    local dir
    dir="$(realpath -e -- "$1" 2>/dev/null)" || fail "no such build folder: $1"
    [ -x "$dir/kestra-cli" ] || fail "$dir holds no kestra-cli (build kestra-cli and the modules)"
    printf '%s' "$dir"
}
old_build="$(build_dir "$1")" || exit 2
new_build="$(build_dir "$2")" || exit 2
fixtures_arg="${3:-$source_dir/../shared/fixtures}"
fixtures="$(realpath -e -- "$fixtures_arg" 2>/dev/null)" || fail "no fixtures folder: $fixtures_arg"
[ -d "$fixtures" ] || fail "not a folder: $fixtures_arg"
for tool in perl timeout diff find sort awk; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kestra-compare.XXXXXX")" || exit 2
work="$(realpath -e -- "$work")"
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup()
{
    if [ "$keep" = 1 ]; then
        echo "runs and records kept in $work" >&2
    else
        # Extracted folders may be read-only.
        chmod -R u+rwX -- "$work" 2>/dev/null
        rm -rf -- "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Extracted files get their modes from the archive filtered by the umask; fix it so that the mode
# bits recorded below depend only on the build.
umask 022

# Variables the modules read to choose a code path (KESTRA_7Z_LISTING, KESTRA_RAR_DECODER...) are
# passed on unchanged to both builds, so that either path can be compared; the rest of the
# environment is replaced by a fixed one.
passed_on=()
while IFS= read -r name; do
    passed_on+=("$name=${!name}")
done < <(compgen -e | grep '^KESTRA_' || true)

# Passwords from the fixtures' MANIFEST.md: the sixth column of a table row ("—" for none). A cell
# holding more than one word ("password / password2 (per file)") gives its first word.
declare -A passwords=()
if [ -f "$fixtures/MANIFEST.md" ]; then
    while IFS=$'\t' read -r path password; do
        passwords["$path"]="$password"
    done < <(awk -F'|' 'NF > 8 && $2 !~ /^ *(Path|-+) *$/ {
            path = $2; pw = $7
            gsub(/^ +| +$/, "", path); gsub(/^ +| +$/, "", pw)
            split(pw, words, " ")
            if (pw != "" && pw != "—" && pw != "-") print path "\t" words[1]
        }' "$fixtures/MANIFEST.md")
fi

# The recorder: one perl process, started once, that prepares each run's private folder, writes
# the normalised record of a finished run, removes its folder and compares two records. Starting
# a process per file or per run cost more than the kestra-cli runs themselves.
# Requests are NUL-terminated fields on its stdin; it answers each with one line.
#   prepare RUN_ROOT                    -> ok
#   record RUN_ROOT BUILD RECORD STEP COMMAND STATUS RUN_START RUN_END KEEP -> ok
#   compare OLD_RECORD NEW_RECORD      -> same | differ
#
# Normalisation: the only texts rewritten are those that must differ between two runs of the same
# code, and each is replaced by a fixed word:
#  - the run's private folder ($work/runs/NNNNNN, which holds HOME, the XDG folders, TMPDIR, the
#    working folder and the extraction folder) becomes <RUN>; it is replaced first, being the
#    longest;
#  - the folder of the build that ran becomes <BUILD> (module paths in messages); only that build's
#    folder is replaced, so the other build's folder showing up would still be a difference;
#  - the number of a temporary folder directly under KESTRA3TEMP/ (or KESTRA3TEMP-UID/) becomes
#    <N>: it is the tick count at the moment the folder was made;
#  - a time within the run (from a second before it started to a second after it ended) becomes
#    "during-run", both as the modification time of an extracted entry and as an ISO date and time
#    in stdout or stderr: it is the clock at the moment of the run (an extracted file whose time
#    was not restored, an entry listed with the current time because its stored time is unusable),
#    not a time taken from the archive. Times stored in the fixtures lie years back and are kept
#    to the nanosecond; only a fixture made seconds before the run could be affected.
# Nothing else is touched: exit status, every other byte of stdout and stderr, names, sizes,
# contents, mode bits, link counts and symbolic link targets are compared as they are.
# shellcheck disable=SC2016 # perl code: its $ are perl's
recorder='
use strict;
use warnings;
use File::Find ();
use File::Path ();
use Digest::SHA ();
use Time::HiRes ();
use Time::Local ();

$| = 1;
$/ = "\0";
my ($start, $end);

sub field {
    my $value = <STDIN>;
    exit 0 unless defined $value;
    chomp $value;
    return $value;
}

sub slurp {
    my ($file) = @_;
    open(my $in, "<:raw", $file) or return undef;
    local $/;
    my $data = <$in>;
    return defined $data ? $data : "";
}

sub within_run {
    my ($seconds) = @_;
    return $seconds >= $start - 1 && $seconds <= $end + 1;
}

# Keeps a section on lines of its own and shows a missing final newline.
sub section {
    my ($data) = @_;
    $data = "" unless defined $data;
    $data =~ s{\b(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(\.\d+)?(Z|[+-]\d\d:?\d\d)?}{
        my $shown = $&;
        my $seconds = eval { Time::Local::timegm($6, $5, $4, $3, $2 - 1, $1) };
        if (defined $seconds && defined $8 && $8 ne "Z") {
            my ($sign, $hours, $minutes) = $8 =~ /([+-])(\d\d):?(\d\d)/;
            $seconds -= ($sign eq "-" ? -1 : 1) * ($hours * 3600 + $minutes * 60);
        }
        defined $seconds && within_run($seconds) ? "during-run" : $shown;
    }ge;
    return $data if $data eq "" || substr($data, -1) eq "\n";
    return $data . "\n[no newline at end]\n";
}

# Control bytes and backslashes in names are escaped so that they stay visible on one line.
sub shown_name {
    my ($name) = @_;
    $name =~ s/([\x00-\x1f\x7f\\])/sprintf("\\x%02x", ord($1))/ge;
    return $name;
}

sub shown_time {
    my ($time) = @_;
    my $seconds = int($time);
    $seconds -= 1 if $seconds > $time;
    return "during-run" if within_run($seconds);
    my $nanoseconds = int(($time - $seconds) * 1e9 + 0.5);
    my @utc = gmtime($seconds);
    return sprintf("%04d-%02d-%02dT%02d:%02d:%02d.%09dZ", $utc[5] + 1900, $utc[4] + 1,
        @utc[3, 2, 1, 0], $nanoseconds);
}

# Every entry under a folder (symbolic links not followed) as [relative path, lstat...], sorted.
sub walk {
    my ($top, $skip) = @_;
    my @entries;
    return @entries unless -d $top;
    File::Find::find({
        no_chdir => 1,
        wanted => sub {
            return if $_ eq $top;
            my $relative = substr($_, length($top) + 1);
            if ($skip && $skip->($relative)) {
                $File::Find::prune = 1;
                return;
            }
            push @entries, [$relative, Time::HiRes::lstat($_)];
        },
    }, $top);
    return sort { $a->[0] cmp $b->[0] } @entries;
}

# One line per entry: type, mode bits, size, link count, modification time and SHA-256 for files,
# the target for symbolic links.
sub tree {
    my ($top) = @_;
    return "(no folder)\n" unless -d $top;
    my $text = "";
    for my $entry (walk($top)) {
        my ($relative, @stat) = @$entry;
        my ($mode, $links, $size, $mtime) = @stat[2, 3, 7, 9];
        my $bits = sprintf("%o", $mode & 07777);
        my $path = "$top/$relative";
        my $line = shown_name($relative);
        if (-l $path) {
            $line .= "  symlink -> " . shown_name(readlink($path)) . " mtime=" . shown_time($mtime);
        } elsif (-d _) {
            $line .= "/  dir mode=$bits mtime=" . shown_time($mtime);
        } elsif (-f _) {
            my $sha = Digest::SHA->new(256);
            my $digest = eval { $sha->addfile($path, "b"); $sha->hexdigest } // "unreadable";
            $line .= "  file mode=$bits size=$size links=$links mtime=" . shown_time($mtime);
            $line .= " sha256=$digest";
        } else {
            $line .= sprintf("  other type=%o mode=%s", $mode >> 12, $bits);
        }
        $text .= "$line\n";
    }
    return $text;
}

# What the run left in its private folders (temporary files, settings, files in the working
# folder): paths and types only, as settings files may hold times. The extraction folder and the
# captured output are recorded in their own sections.
sub leftovers {
    my ($root) = @_;
    my $text = "";
    for my $entry (walk($root, sub { $_[0] eq "out" })) {
        my $relative = $entry->[0];
        next if $relative !~ m{/};
        my $type = -l "$root/$relative" ? "symlink" : -d _ ? "dir" : "file";
        $text .= shown_name($relative) . " $type\n";
    }
    return $text;
}

sub record {
    my ($root, $build, $record, $step, $command, $status, $keep);
    ($root, $build, $record, $step, $command, $status, $start, $end, $keep) = map { field() } 1 .. 9;
    my $text = "== command: kestra-cli$command\n== status: $status\n";
    $text .= "== stdout:\n" . section(slurp("$root/stdout"));
    $text .= "== stderr:\n" . section(slurp("$root/stderr"));
    $text .= "== extracted tree:\n" . tree("$root/out") if $step =~ /^extract/;
    $text .= "== left in the private folders:\n" . leftovers($root);

    $text =~ s/\Q$root\E/<RUN>/g;
    $text =~ s/\Q$build\E/<BUILD>/g;
    $text =~ s{(KESTRA3TEMP(?:-\d+)?/)\d+(?![\w.-])}{$1<N>}g;

    open(my $out, ">:raw", $record) or die "$record: $!\n";
    print $out $text;
    close($out) or die "$record: $!\n";
    unless ($keep) {
        # Extracted folders may be read-only; make them writable so that they can be removed.
        File::Find::find({ no_chdir => 1, wanted => sub { chmod(0700, $_) if !-l $_ && -d _ } },
            $root);
        File::Path::remove_tree($root);
    }
    print "ok\n";
}

sub prepare {
    my $root = field();
    File::Path::make_path(map { "$root/$_" } qw(home config data cache runtime tmp cwd out),
        { mode => 0700 });
    print "ok\n";
}

sub compare {
    my ($old, $new) = (field(), field());
    my ($a, $b) = (slurp($old), slurp($new));
    die "cannot read $old or $new\n" unless defined $a && defined $b;
    print $a eq $b ? "same\n" : "differ\n";
}

my %requests = (prepare => \&prepare, record => \&record, compare => \&compare);
while (1) {
    my $request = field();
    my $handler = $requests{$request} or die "unknown request $request\n";
    $handler->();
}
'
coproc RECORDER { exec perl -e "$recorder"; }

# ask_recorder REQUEST ARG... : sends a request and leaves the answer in $answer.
ask_recorder()
{
    printf '%s\0' "$@" >&"${RECORDER[1]}" || fail "the recorder stopped"
    IFS= read -r answer <&"${RECORDER[0]}" || fail "the recorder stopped"
}

run_number=0

# run_step BUILD STEP ARCHIVE RECORD LABEL
# Runs one kestra-cli command in a fresh private folder and writes its normalised record.
run_step()
{
    local build="$1" step="$2" archive="$3" record="$4" status shown_status command run_root
    local -a args
    run_number=$((run_number + 1))
    printf -v run_root '%s/runs/%06d' "$work" "$run_number"
    ask_recorder prepare "$run_root"
    local out="$run_root/out"
    local password="${passwords[${archive#"$fixtures"/}]:-}"
    case "$step" in
    list) args=(list --json "$archive") ;;
    extract) args=(extract -o "$out" "$archive") ;;
    test) args=(test "$archive") ;;
    extract-pw) args=(extract -o "$out" --password "$password" "$archive") ;;
    test-pw) args=(test --password "$password" "$archive") ;;
    esac
    # The record names the password by where it comes from, not by its text.
    local -a shown=("${args[@]}")
    local i
    for i in "${!shown[@]}"; do
        [ "${shown[$i]}" = --password ] && shown[i + 1]=PASSWORD-FROM-MANIFEST
    done
    printf -v command ' %q' "${shown[@]}"

    local run_start=$EPOCHSECONDS
    # The outer 2>/dev/null only silences bash's own "Segmentation fault" notice: a crash is
    # reported in the record's status line.
    {
        env -i -C "$run_root/cwd" PATH="$PATH" HOME="$run_root/home" \
            XDG_CONFIG_HOME="$run_root/config" XDG_DATA_HOME="$run_root/data" \
            XDG_CACHE_HOME="$run_root/cache" XDG_RUNTIME_DIR="$run_root/runtime" \
            TMPDIR="$run_root/tmp" TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 "${passed_on[@]}" \
            timeout --kill-after=5 "$timeout_seconds" "$build/kestra-cli" "${args[@]}" \
            </dev/null >"$run_root/stdout" 2>"$run_root/stderr"
    } 2>/dev/null
    status=$?
    local run_end=$EPOCHSECONDS
    # timeout exits 124 when it stopped the command with TERM, and 128+9 when it had to KILL it
    # (a command killed by KILL for another reason looks the same).
    case "$status" in
    124) shown_status="TIMEOUT after $timeout_seconds s" ;;
    137) shown_status="TIMEOUT after $timeout_seconds s (killed after 5 s more)" ;;
    125 | 126 | 127) shown_status="could not run (timeout exit $status)" ;;
    *)
        if [ "$status" -gt 128 ]; then
            shown_status="killed by signal $((status - 128)) ($(kill -l $((status - 128))))"
        else
            shown_status="exit $status"
        fi
        ;;
    esac
    [[ "$shown_status" == TIMEOUT* ]] && timeouts+=("$5")

    ask_recorder record "$run_root" "$build" "$record" "$step" "$command" "$shown_status" \
        "$run_start" "$run_end" "$keep"
}

# Every regular file under the fixtures folder is an archive to compare, except Markdown files
# (*.md: the manifest and other notes). Files of kinds no adapter serves are run too: their
# outcome (exit status 3) is part of the comparison. Every volume of a volume set is run as well,
# not only the first: what a build does when given a later volume is behaviour too.
mapfile -d '' archives < <(find "$fixtures" -type f ! -name '*.md' -print0 | LC_ALL=C sort -z)
[ "${#archives[@]}" -gt 0 ] || fail "no archives under $fixtures"

echo "old build: $old_build"
echo "new build: $new_build"
echo "fixtures:  $fixtures (${#archives[@]} files)"
echo "each command: private HOME, XDG folders and TMPDIR; TZ=UTC, LC_ALL=C.UTF-8; stdin /dev/null;" \
    "timeout ${timeout_seconds} s"
echo

started=$EPOCHSECONDS
same_count=0
differing=()
timeouts=()
for archive in "${archives[@]}"; do
    relative="${archive#"$fixtures"/}"
    steps=(list extract test)
    [ -n "${passwords[$relative]:-}" ] && steps+=(extract-pw test-pw)
    records="$work/records/$relative"
    mkdir -p -- "$records" || exit 2
    differing_steps=()
    for step in "${steps[@]}"; do
        # The two builds take turns on each step, so that both see the machine in the same state.
        run_step "$old_build" "$step" "$archive" "$records/$step.old" "$relative $step (old)"
        run_step "$new_build" "$step" "$archive" "$records/$step.new" "$relative $step (new)"
        ask_recorder compare "$records/$step.old" "$records/$step.new"
        [ "$answer" = same ] || differing_steps+=("$step")
    done
    if [ "${#differing_steps[@]}" -eq 0 ]; then
        same_count=$((same_count + 1))
        printf 'same     %s  (%s)\n' "$relative" "${steps[*]}"
    else
        differing+=("$relative: ${differing_steps[*]}")
        printf 'DIFFERS  %s  (%s)\n' "$relative" "${differing_steps[*]}"
        for step in "${differing_steps[@]}"; do
            diff -a -u --label "old: $relative $step" --label "new: $relative $step" \
                "$records/$step.old" "$records/$step.new" | sed 's/^/    /'
        done
    fi
done
elapsed=$((EPOCHSECONDS - started))

echo
echo "== summary"
echo "archives compared: ${#archives[@]} in ${elapsed} s"
echo "identical:         $same_count"
echo "differing:         ${#differing[@]}"
for line in "${differing[@]}"; do
    echo "  $line"
done
if [ "${#timeouts[@]}" -gt 0 ]; then
    echo "timed out (after ${timeout_seconds} s):"
    for line in "${timeouts[@]}"; do
        echo "  $line"
    done
fi
if [ "${#differing[@]}" -eq 0 ]; then
    echo "RESULT: the two builds behave identically on every archive"
    exit 0
fi
echo "RESULT: the builds differ"
exit 1
