#!/usr/bin/env bash
# Times snipwell against the tools a user would otherwise reach for, side by
# side in one run, and prints the ratios of the median wall times:
#
#   case       what snipwell does                     against
#   ---------  -------------------------------------  --------------------------
#   new        write first/last 1000 MB of a 1.1 GB   head -c / tail -c
#              file to a new output                   1000000000 > new file
#   overwrite  the same over an existing output,      the same over an existing
#              answered "yes"                         file
#   sparse     write first 2000 MB of a sparse 5 GiB  head -c 2000000000
#              file that holds 16 MB of data
#   decisions  the figures behind choices of the      head -c
#              code: a new output copied by
#              copy_file_range, by sendfile and
#              through memory (the copy preload of
#              the end-to-end tests refuses the
#              others), from the ext4 folder and from
#              a tmpfs; copy_file_range in pieces of
#              64 KiB, 1 MiB, 16 MiB and 1 GiB
#   read       read first 200 MB, output to a file    head -c | tr | fold | sed
#   start      a refused command (start-up)           head -c 10 of a small file
#
# The writes run in the bench's own folder (on this machine's ext4), and as
# root also on an XFS and a btrfs file system, each made on a loop image for
# the run and removed again (bench/file_systems.sh); the sparse and decision
# cases in the bench's folder alone. A part goes from the source to its
# output inside the kernel: a new output is copied into, and an existing one
# is copied into from an aside file, an unnamed file on its file system that
# took the part before the question. On XFS and btrfs a first part shares the
# source's blocks both times. The peak memory of every write is measured too,
# against 16 MiB whatever the part's size. The targets, printed beside the
# ratios:
#
#   new output, bench folder (ext4)         at most 0.5 warm, 1.0 cold
#   overwrite, bench folder (ext4)          at most 0.7 warm, 1.0 cold
#   first part, XFS/btrfs, new or overwrite at most 0.05 (its blocks are shared)
#   sparse first 2000 MB                    at most 0.1, and under 64 MB on disk
#   read, refused command                   at most 0.33 and 1 (warm)
#
# Warm is how runs one after another meet memory: each finds what the one
# before it freed. Cold is how the first run after a pause meets it. This
# kind of virtual machine hands the memory that its programs free back to
# its host (the balloon's free page reporting, in blocks of 2 MiB), and the
# first touch of such a page then costs a fault in the host as well: 1.5 to
# 4 s per GiB of huge pages, against 0.04 to 0.06 s for memory freed a
# moment ago. How long that takes was measured here with a program that
# touches 1 GiB of huge pages, frees it and touches 1 GiB again after a
# pause: after 1 s it was warm in 5 tries of 5, after 2 s partly cold (0.7 to
# 0.9 s per GiB) in 3 of 5, after 5 s cold (1.4 to 2.6 s) in 4 of 5, and
# after 10, 15, 20, 30 or 45 s cold (1.2 to 4 s) in 22 of 36; the others met
# memory that another program had freed just before, warm whatever the
# pause. The kernel starts to report freed memory 2 s after it was freed and
# has reported most of 1 GiB after 5 to 10 s; a longer pause makes it no
# colder. --cold therefore waits 20 s before every timed run, twice the
# time after which most of it was back, and the median of the runs is the
# figure, so that a run that happens to find warm memory does not decide it.
# Nothing here ever touches memory on purpose before a run, to make it warm:
# hyperfine gets no warm-up runs.
#
# Usage: bench/bench.sh [--smoke] [--cold] [--cases LIST]
#                       [--before path/to/other/snipwell] [path/to/snipwell]
#   --smoke   tiny sizes and one run each: shows that the benchmark works and
#             that the copies are right, measures nothing worth reading.
#   --cold    waits before every timed run of the writes, long enough for the
#             memory freed before it to go back to the host, and leaves out
#             the decisions, the read and the start-up, whose figures are
#             warm ones. Three runs of each command (some 40 minutes in all,
#             as root).
#   --cases   the cases to run, joined by commas (new,overwrite,sparse,
#             decisions,read,start); all of them unless told.
#   --before  another build of snipwell (an earlier version) that runs the
#             write-first case of the bench folder in the same series, side
#             by side, and gets a ratio of its own against the same head -c.
# Needs hyperfine and GNU time, for the loop images root, mkfs.xfs and
# mkfs.btrfs, for the decisions python3 (scripts/install-deps.sh --bench
# installs them all) and the copy preload of the end-to-end tests, built
# beside the program (e2e/libsnipwell_copy_fault.so).
set -euo pipefail
. "$(dirname "$0")/../doc/program-lines.sh"
bench=$(cd "$(dirname "$0")" && pwd)

smoke=false
cold=false
before=
cases=new,overwrite,sparse,decisions,read,start
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=true; shift ;;
    --cold) cold=true; shift ;;
    --cases) cases=$2; shift 2 ;;
    --before) before=$(realpath "$2"); shift 2 ;;
    *) break ;;
  esac
done
top=$(cd "$bench/.." && pwd)
"$top/scripts/install-deps.sh" --bench
program=$(realpath "${1:-$top/build/snipwell}")
copy_fault=$(dirname "$program")/e2e/libsnipwell_copy_fault.so
if $cold; then cases=$(tr , '\n' <<<"$cases" |
  grep -v -x -e decisions -e read -e start | paste -s -d , -); fi
wanted() { [[ ",$cases," == *",$1,"* ]]; }

mb=1000000
if $smoke; then
  source_bytes=1100000 write_mb=1 read_mb=0.2 sparse_mb=2 runs=1 pause=1
else
  source_bytes=1100000000 write_mb=1000 read_mb=200 sparse_mb=2000 runs=5 pause=20
fi
if $cold && ! $smoke; then runs=3; fi
write_bytes=$(awk -v mb="$write_mb" 'BEGIN { printf "%d", mb * 1000000 }')
read_bytes=$(awk -v mb="$read_mb" 'BEGIN { printf "%d", mb * 1000000 }')
sparse_bytes=$((sparse_mb * mb))

work=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-bench.XXXXXX")
shm=
. "$bench/file_systems.sh"
cleanup() {
  remove_file_systems
  rm -rf "$work"
  [ -z "$shm" ] || rm -rf "$shm"
}
trap cleanup EXIT
cd "$work"
head -c "$source_bytes" /dev/urandom > source.bin
make_file_systems
for folder in "${folders[@]:1}"; do cp source.bin "$folder/source.bin"; done
echo yes > yes.txt
echo old > old.txt

sw="$program"
# Checks that snipwell's copy is the same as the reference tool's.
same() {
  cmp -s "$1" "$2" || { echo "FAILED: $1 differs from $2" >&2; exit 1; }
}

# What comes before a timed run that writes FILE: the file removed, or for an
# overwrite an existing small file in its place; when cold, the pause.
prepare() {
  local step="rm -f $1"
  [ "${2:-new}" = over ] && step="cp -f $work/old.txt $1"
  if $cold; then echo "$step && sleep $pause"; else echo "$step"; fi
}

# rounds CSV FOLDER NAME PREPARE COMMAND [NAME PREPARE COMMAND]...: $runs
# rounds in FOLDER, each one run of every command, after its PREPARE, with
# every round's times appended to CSV. The commands take turns, so that a
# drift of the machine during the series (this kind of VM's memory turning
# cold or warm over minutes, another program's load) falls on each of them
# alike rather than on the one whose runs came last.
rounds() {
  local csv=$1 folder=$2 round
  shift 2
  local arguments=()
  while [ $# -gt 0 ]; do
    arguments+=(--prepare "$2" -n "$1" "$3")
    shift 3
  done
  : > "$csv"
  for round in $(seq "$runs"); do
    (cd "$folder" && hyperfine --style basic --runs 1 \
      --export-csv "$work/round.csv" "${arguments[@]}")
    tail -n +2 "$work/round.csv" >> "$csv"
  done
}

# write_case INDEX first|last new|over: snipwell's write and head's (or
# tail's) in folder INDEX, to a new output or over an existing one, in
# write-INDEX-DIRECTION-MODE.csv. The earlier build, when given, runs first
# in each round of the new output's first part in the bench folder, so that
# the copy checked afterwards is this build's.
write_case() {
  local index=$1 direction=$2 mode=$3 folder=${folders[$1]}
  local tool="head -c" input=/dev/null earlier=()
  [ "$direction" = last ] && tool="tail -c"
  [ "$mode" = over ] && input=$work/yes.txt
  if [ -n "$before" ] && [ "$index" -eq 0 ] && [ "$direction" = first ] &&
    [ "$mode" = new ]; then
    earlier=(before "$(prepare part.bin)"
      "$before write first $write_mb MB of source.bin to part.bin < /dev/null > /dev/null")
  fi
  rounds "$work/write-$index-$direction-$mode.csv" "$folder" "${earlier[@]}" \
    snipwell "$(prepare part.bin "$mode")" \
    "$sw write $direction $write_mb MB of source.bin to part.bin < $input > /dev/null" \
    reference "$(prepare ref.bin "$mode")" \
    "$tool $write_bytes source.bin > ref.bin"
  same "$folder/part.bin" "$folder/ref.bin"
  rm -f "$folder/part.bin" "$folder/ref.bin"
}

if wanted new || wanted overwrite; then
  for index in "${!folders[@]}"; do
    for direction in first last; do
      if wanted new; then write_case "$index" "$direction" new; fi
      if wanted overwrite; then write_case "$index" "$direction" over; fi
    done
  done
fi

# The sparse source: 16 stretches of 1 MB of data, 320 MB apart, in 5 GiB;
# the first 2000 MB hold 7 of them (--smoke: each size a thousandth). The
# output's room on the disk is what its file system allocated for it
# (st_blocks).
allocated_bytes=
if wanted sparse; then
  stretch_bytes=$((sparse_mb * mb / 2000))
  for stretch in $(seq 0 15); do
    head -c "$stretch_bytes" /dev/urandom |
      dd of=sparse.bin bs="$stretch_bytes" seek=$((stretch * 320)) \
        conv=notrunc status=none
  done
  truncate -s $((5 * 1073741824 * sparse_mb / 2000)) sparse.bin
  rounds "$work/sparse.csv" "$work" \
    snipwell "$(prepare part.bin)" \
    "$sw write first $sparse_mb MB of sparse.bin to part.bin < /dev/null > /dev/null" \
    reference "$(prepare ref.bin)" "head -c $sparse_bytes sparse.bin > ref.bin"
  same part.bin ref.bin
  allocated_bytes=$(($(stat -c '%b * %B' part.bin)))
  rm -f part.bin ref.bin
fi

# The decisions. The route of a new output: copy_file_range first, sendfile
# where it refuses, memory where both do; the copy preload makes the program
# take each, from the bench folder's ext4 and from a tmpfs (where
# copy_file_range refuses files of two file systems by itself). The pieces
# of the copy engine: copy_file_range in pieces of one size each.
decision_notes=()
route_case() {
  local csv=$1 folder=$2 faulted="env LD_PRELOAD=$copy_fault SNIPWELL_E2E_COPY_FAULT"
  local write="write first $write_mb MB of $3 to $work/part.bin < /dev/null > /dev/null"
  rounds "$csv" "$folder" \
    own "$(prepare "$work/part.bin")" "$sw $write" \
    sendfile "$(prepare "$work/part.bin")" "$faulted=exdev $sw $write" \
    memory "$(prepare "$work/part.bin")" "$faulted=nocopy $sw $write" \
    reference "$(prepare "$work/ref.bin")" "head -c $write_bytes $3 > $work/ref.bin"
  same "$work/part.bin" "$work/ref.bin"
  rm -f "$work/part.bin" "$work/ref.bin"
}
piece_lines=()
if wanted decisions; then
  if [ -f "$copy_fault" ]; then
    route_case "$work/route-ext4.csv" "$work" source.bin
    shm=$(mktemp -d /dev/shm/snipwell-bench.XXXXXX)
    cp source.bin "$shm/source.bin"
    route_case "$work/route-tmpfs.csv" "$shm" "$shm/source.bin"
    rm -rf "$shm"
    shm=
  else
    decision_notes+=("routes: left out, no copy preload at $copy_fault")
  fi
  if command -v python3 >/dev/null; then
    piece_commands=()
    for piece in 65536 1048576 16777216 1073741824; do
      piece_commands+=("$piece" "$(prepare part.bin)"
        "python3 $bench/piece_copy.py source.bin part.bin $write_bytes $piece > piece-$piece.txt")
    done
    rounds "$work/pieces.csv" "$work" "${piece_commands[@]}" \
      reference "$(prepare ref.bin)" "head -c $write_bytes source.bin > ref.bin"
    same part.bin ref.bin
    rm -f part.bin ref.bin
  else
    decision_notes+=("pieces: left out, no python3")
  fi
fi

if wanted read; then
  pager_ref="head -c $read_bytes source.bin | tr '\\000-\\037' ' ' | fold -b -w 79 | sed 's/\$/\\r/' > ref.txt"
  hyperfine --style basic --runs "$runs" --export-csv read.csv \
    -n snipwell "$sw read first $read_mb MB of source.bin < /dev/null > pages.txt" \
    -n pipeline "$pager_ref"
  # The pager's lines, without its announcement and count line (as
  # doc/program-lines.txt has them), are the pipeline's lines; sed leaves the
  # last of those without its line feed.
  announced_first=$(program_line "Printing those bytes")
  announced_second=$(program_line "After each screen page")
  announced_last=$(program_line "type ABORT")
  count_line=$(program_line "Bytes printed.")
  same <(grep -a -v -F -e "$announced_first" -e "$announced_second" \
    -e "$announced_last" -e "${count_line#count}" pages.txt) \
    <(cat ref.txt; echo)
fi

if wanted start; then
  # Start-up: a refused command against head on a small file, without a
  # shell.
  head -c 100 source.bin > small.bin
  hyperfine --style basic -N --runs $((runs * 40)) --export-csv start.csv \
    -n snipwell "$sw reed first 10 bytes of small.bin" \
    -n head "head -c 10 small.bin"
fi

# The median wall time of the named command over the rows of a hyperfine
# CSV export: its one row of a series, or one row a round of the writes.
median() {
  awk -F, -v name="$2" '$1 == name { print $4 }' "$1" | sort -g |
    awk '{ times[NR] = $1 }
      END { middle = int((NR + 1) / 2)
            if (NR % 2) print times[middle]
            else printf "%.9f\n", (times[middle] + times[middle + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Peak resident memory of one run, in KiB, with standard input from a file.
peak_kib() {
  local input=$1
  shift
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null < "$input" | tail -n 1
}
limit_kib=$((16 * 1024))
memory_lines=()
memory_line() {
  memory_lines+=("$(printf '%-52s %10s %10s' "$1" "$2" "$limit_kib")")
}
for index in "${!folders[@]}"; do
  for direction in first last; do
    for mode in new over; do
      [ "$mode" = new ] && ! wanted new && continue
      [ "$mode" = over ] && ! wanted overwrite && continue
      input=/dev/null label="new file"
      if [ "$mode" = over ]; then
        input=$work/yes.txt label="overwrite"
        cp -f old.txt "${folders[$index]}/part.bin"
      else
        rm -f "${folders[$index]}/part.bin"
      fi
      memory_line "write $direction $write_mb MB, $label, ${labels[$index]}" \
        "$(cd "${folders[$index]}" && peak_kib "$input" "$sw" write \
          "$direction" "$write_mb" MB of source.bin to part.bin)"
      rm -f "${folders[$index]}/part.bin"
    done
  done
done
if wanted sparse; then
  rm -f part.bin
  memory_line "write first $sparse_mb MB of the sparse file" \
    "$(peak_kib /dev/null "$sw" write first "$sparse_mb" MB of sparse.bin to part.bin)"
  rm -f part.bin
fi

# One line of the report: the case, both median times of a CSV export, their
# ratio and its target. The fifth argument names the run that is measured,
# snipwell unless told.
report() {
  local label=$1 csv=$2 other=$3 target=$4 name=${5:-snipwell}
  local ours theirs
  ours=$(median "$csv" "$name")
  theirs=$(median "$csv" "$other")
  printf '%-52s %8.4f %8.4f %7s %7s\n' "$label" "$ours" "$theirs" \
    "$(ratio "$ours" "$theirs")" "$target"
}

echo
if $cold; then
  echo "cold: a pause of $pause s before every timed run; medians of $runs rounds"
else
  echo "warm: runs one after another; medians of $runs rounds (reads and start-up: runs)"
fi
printf '%-52s %8s %8s %7s %7s\n' case snipwell other ratio target
for index in "${!folders[@]}"; do
  label=${labels[$index]}
  for mode in new over; do
    [ "$mode" = new ] && ! wanted new && continue
    [ "$mode" = over ] && ! wanted overwrite && continue
    what="new file" tool="head -c"
    if [ "$index" -eq 0 ] && [ "$mode" = new ]; then
      first_target=0.50 last_target=0.50
      $cold && first_target=1.00 last_target=1.00
    elif [ "$index" -eq 0 ]; then
      what=overwrite first_target=0.70 last_target=0.70
      $cold && first_target=1.00 last_target=1.00
    else
      first_target=0.05 last_target=-
      [ "$mode" = over ] && what=overwrite
    fi
    report "write first $write_mb MB, $what, $label vs head -c" \
      "write-$index-first-$mode.csv" reference "$first_target"
    if [ -n "$before" ] && [ "$index" -eq 0 ] && [ "$mode" = new ]; then
      report "  the same with the --before build" "write-0-first-new.csv" \
        reference "$first_target" before
    fi
    report "write last $write_mb MB, $what, $label vs tail -c" \
      "write-$index-last-$mode.csv" reference "$last_target"
  done
done
if wanted sparse; then
  report "write first $sparse_mb MB of a sparse file vs head -c" sparse.csv \
    reference 0.10
  printf '%-52s %8s\n' "  its output on the disk (bytes; under 64 MB)" \
    "$allocated_bytes"
fi
if wanted decisions && [ -f "$work/route-ext4.csv" ]; then
  # The program's own route is copy_file_range from ext4 to ext4, and
  # sendfile from a tmpfs, where copy_file_range refuses two file systems.
  for source in ext4 tmpfs; do
    for route in own sendfile memory; do
      report "new output, $route route, from $source, vs head -c" \
        "route-$source.csv" reference - "$route"
    done
  done
fi
if wanted decisions && [ -f "$work/pieces.csv" ]; then
  for piece in 65536 1048576 16777216 1073741824; do
    read -r count each < "piece-$piece.txt"
    report "copy_file_range in pieces of $piece B vs head -c" pieces.csv \
      reference - "$piece"
    printf '%-52s %8s\n' "  $count pieces, each (median, s)" "$each"
  done
fi
if wanted read; then
  report "read first $read_mb MB vs pipeline" read.csv pipeline 0.33
fi
if wanted start; then
  report "refused command vs head -c 10" start.csv head 1.00
fi
for note in "${notes[@]}" "${decision_notes[@]}"; do echo "$note"; done
echo
printf '%-52s %10s %10s\n' "peak memory (KiB)" measured limit
printf '%s\n' "${memory_lines[@]}"
