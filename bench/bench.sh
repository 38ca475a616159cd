#!/usr/bin/env bash
# Times snipwell against the tools a user would otherwise reach for, side by
# side in one run, and prints the ratios of the median wall times:
#
#   write first 1000 MB of a 1.1 GB file   against  head -c 1000000000
#     to a new output file
#   write last 1000 MB                     against  tail -c 1000000000
#   read first 200 MB, output to a file    against  head -c | tr | fold | sed
#   a refused command (start-up)           against  head -c 10 of a small file
#
# The two writes run in the bench's own folder (on this machine's ext4), and
# as root also on an XFS and a btrfs file system, each made on a loop image
# for the run and removed again. A new output is copied inside the kernel,
# and on XFS and btrfs a first part shares the source's blocks. The peak
# memory of the runs is measured too: a new output's against 16 MiB, whatever
# the part's size, and a part written over an existing file (read whole into
# memory first) against the part plus 8 MiB. The targets, printed beside the
# ratios:
#
#   new output, bench folder (ext4)   at most 0.5 warm, 1.0 cold
#   new output, first part, XFS/btrfs at most 0.05 (its blocks are shared)
#   read, refused command             at most 0.33 and 1 (warm)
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
# figure, so that a run that happens to find warm memory does not decide it. Nothing here ever
# touches memory on purpose before a run, to make it warm: hyperfine gets no
# warm-up runs.
#
# Usage: bench/bench.sh [--smoke] [--cold] [--before path/to/other/snipwell]
#                       [path/to/snipwell]
#   --smoke   tiny sizes and one run each: shows that the benchmark works and
#             that the copies are right, measures nothing worth reading.
#   --cold    waits before every timed run of the writes, long enough for the
#             memory freed before it to go back to the host, and leaves out
#             the read and the start-up, whose targets are warm ones. Three
#             runs of each command (some 15 minutes in all, as root).
#   --before  another build of snipwell (an earlier version) that runs the
#             write-first case of the bench folder in the same series, side
#             by side, and gets a ratio of its own against the same head -c.
# Needs hyperfine and GNU time (Debian packages hyperfine and time), and for
# the loop images root, mkfs.xfs and mkfs.btrfs (xfsprogs, btrfs-progs).
set -euo pipefail
. "$(dirname "$0")/../doc/program-lines.sh"

smoke=false
cold=false
before=
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=true; shift ;;
    --cold) cold=true; shift ;;
    --before) before=$(realpath "$2"); shift 2 ;;
    *) break ;;
  esac
done
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build/snipwell}")

if $smoke; then
  source_bytes=1100000 write_mb=1 read_mb=0.2 runs=1 pause=1
else
  source_bytes=1100000000 write_mb=1000 read_mb=200 runs=5 pause=20
fi
if $cold && ! $smoke; then runs=3; fi
write_bytes=$(awk -v mb="$write_mb" 'BEGIN { printf "%d", mb * 1000000 }')
read_bytes=$(awk -v mb="$read_mb" 'BEGIN { printf "%d", mb * 1000000 }')

# The loop images, their devices and mount points, removed however the
# bench ends.
work=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-bench.XXXXXX")
mounts=()
loops=()
cleanup() {
  local item
  for item in "${mounts[@]}"; do umount "$item" || umount -l "$item" || true; done
  for item in "${loops[@]}"; do losetup -d "$item" || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
head -c "$source_bytes" /dev/urandom > source.bin

# Checks that snipwell's copy is the same as the reference tool's.
same() {
  cmp -s "$1" "$2" || { echo "FAILED: $1 differs from $2" >&2; exit 1; }
}

# The folders in which the writes run, each with its source.bin, and the
# names of their file systems; as root an XFS and a btrfs one, each on a
# sparse image of 4 GiB (the source, head's copy and the output that shares
# the source's blocks), attached with direct I/O, so that the image's own
# page cache does not hold every block a second time.
folders=("$work")
labels=("$(findmnt -n -o FSTYPE --target "$work")")
notes=()
for type in xfs btrfs; do
  if [ "$(id -u)" -ne 0 ]; then
    notes+=("$type: left out, making a file system needs root")
    continue
  fi
  if ! command -v "mkfs.$type" >/dev/null; then
    notes+=("$type: left out, no mkfs.$type")
    continue
  fi
  image="$work/$type.img"
  truncate -s 4G "$image"
  "mkfs.$type" -q "$image"
  loop=$(losetup --find --show --direct-io=on "$image")
  loops+=("$loop")
  mkdir "$work/$type"
  mount -t "$type" "$loop" "$work/$type"
  mounts=("$work/$type" "${mounts[@]}")
  cp source.bin "$work/$type/source.bin"
  folders+=("$work/$type")
  labels+=("$type")
done

sw="$program"
# Before a timed run of a write: its output removed, and when cold the pause.
prepare() {
  if $cold; then echo "rm -f $1 && sleep $pause"; else echo "rm -f $1"; fi
}

# The output file must not exist, or snipwell would ask before replacing it:
# every run writes a new file, as head's does. The commands take turns, one
# run of each a round, so that a drift of the machine during the series
# (this kind of VM's memory turning cold or warm over minutes, another
# program's load) falls on each of them alike rather than on the one whose
# runs came last. The earlier build, when given, runs first in each round,
# so that the copy checked afterwards is this build's.
# write_case INDEX first|last: both writes in folder INDEX, each round's
# times appended to write-INDEX-first.csv (or -last).
write_case() {
  local index=$1 direction=$2 folder=${folders[$1]}
  local tool="head -c" before_runs=() round
  local csv="$work/write-$index-$direction.csv"
  [ "$direction" = last ] && tool="tail -c"
  if [ -n "$before" ] && [ "$index" -eq 0 ] && [ "$direction" = first ]; then
    before_runs=(--prepare "$(prepare part.bin)" -n before
      "$before write first $write_mb MB of source.bin to part.bin < /dev/null > /dev/null")
  fi
  : > "$csv"
  for round in $(seq "$runs"); do
    (cd "$folder" && hyperfine --style basic --runs 1 \
      --export-csv "$work/round.csv" \
      "${before_runs[@]}" \
      --prepare "$(prepare part.bin)" -n snipwell \
      "$sw write $direction $write_mb MB of source.bin to part.bin < /dev/null > /dev/null" \
      --prepare "$(prepare ref.bin)" -n reference \
      "$tool $write_bytes source.bin > ref.bin")
    tail -n +2 "$work/round.csv" >> "$csv"
  done
  same "$folder/part.bin" "$folder/ref.bin"
  rm -f "$folder/part.bin" "$folder/ref.bin"
}

for index in "${!folders[@]}"; do
  write_case "$index" first
  write_case "$index" last
done

pager_ref="head -c $read_bytes source.bin | tr '\\000-\\037' ' ' | fold -b -w 79 | sed 's/\$/\\r/' > ref.txt"
if ! $cold; then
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
echo yes > yes.txt
new_limit_kib=$((16 * 1024))
buffer_limit_kib=$(( write_bytes / 1024 + 8 * 1024 ))
memory_lines=()
memory_line() {
  memory_lines+=("$(printf '%-48s %10s %10s' "$1" "$2" "$3")")
}
for index in "${!folders[@]}"; do
  for direction in first last; do
    rm -f "${folders[$index]}/part.bin"
    memory_line "write $direction $write_mb MB, new file, ${labels[$index]}" \
      "$(cd "${folders[$index]}" && peak_kib /dev/null "$sw" write "$direction" \
        "$write_mb" MB of source.bin to part.bin)" "$new_limit_kib"
  done
done
rm -f part.bin
# Over an existing file, after "yes": the part is read into memory first, as
# the output may be the source itself.
echo old > old.bin
memory_line "write first $write_mb MB over an existing file" \
  "$(peak_kib yes.txt "$sw" write first "$write_mb" MB of source.bin to old.bin)" \
  "$buffer_limit_kib"

# One line of the report: the case, both median times of a CSV export, their
# ratio and its target. The fifth argument names the run that is measured,
# snipwell unless told.
report() {
  local label=$1 csv=$2 other=$3 target=$4 name=${5:-snipwell}
  local ours theirs
  ours=$(median "$csv" "$name")
  theirs=$(median "$csv" "$other")
  printf '%-48s %8.4f %8.4f %7s %7s\n' "$label" "$ours" "$theirs" \
    "$(ratio "$ours" "$theirs")" "$target"
}

echo
if $cold; then
  echo "cold: a pause of $pause s before every timed run; medians of $runs rounds"
else
  echo "warm: runs one after another; medians of $runs rounds (reads and start-up: runs)"
fi
printf '%-48s %8s %8s %7s %7s\n' case snipwell other ratio target
for index in "${!folders[@]}"; do
  label=${labels[$index]}
  if [ "$index" -eq 0 ]; then
    first_target=0.50 last_target=0.50
    $cold && first_target=1.00 last_target=1.00
  else
    first_target=0.05 last_target=-
  fi
  report "write first $write_mb MB, new file, $label vs head -c" \
    "write-$index-first.csv" reference "$first_target"
  if [ -n "$before" ] && [ "$index" -eq 0 ]; then
    report "  the same with the --before build" "write-0-first.csv" \
      reference "$first_target" before
  fi
  report "write last $write_mb MB, new file, $label vs tail -c" \
    "write-$index-last.csv" reference "$last_target"
done
if ! $cold; then
  report "read first $read_mb MB vs pipeline" read.csv pipeline 0.33
  report "refused command vs head -c 10" start.csv head 1.00
fi
for note in "${notes[@]}"; do echo "$note"; done
echo
printf '%-48s %10s %10s\n' "peak memory (KiB)" measured limit
printf '%s\n' "${memory_lines[@]}"
