#!/usr/bin/env bash
# Times snipwell against the tools a user would otherwise reach for, side by
# side in one run, and prints the ratios of the wall times:
#
#   write first 1000 MB of a 1.1 GB file   against  head -c 1000000000
#     to a new output file
#   write last 1000 MB                     against  tail -c 1000000000
#   read first 200 MB, output to a file    against  head -c | tr | fold | sed
#   a refused command (start-up)           against  head -c 10 of a small file
#
# and the peak memory of each snipwell run against the size of its part.
# The targets are at most 0.7, 0.7, 0.33 and 1 for the ratios and the part
# plus 8 MiB for the memory.
#
# Usage: bench/bench.sh [--smoke] [--before path/to/other/snipwell]
#                       [path/to/snipwell]
#   --smoke   tiny sizes and one run each: shows that the benchmark works and
#             that the copies are right, measures nothing worth reading.
#   --before  another build of snipwell (an earlier version) that runs the
#             write-first case in the same series, side by side, and gets a
#             ratio of its own against the same head -c.
# Needs hyperfine and GNU time (Debian packages hyperfine and time).
set -euo pipefail

smoke=false
before=
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=true; shift ;;
    --before) before=$(realpath "$2"); shift 2 ;;
    *) break ;;
  esac
done
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build/snipwell}")

if $smoke; then
  source_bytes=1100000 write_mb=1 read_mb=0.2 runs=1
else
  source_bytes=1100000000 write_mb=1000 read_mb=200 runs=5
fi
write_bytes=$(awk -v mb="$write_mb" 'BEGIN { printf "%d", mb * 1000000 }')
read_bytes=$(awk -v mb="$read_mb" 'BEGIN { printf "%d", mb * 1000000 }')

work=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c "$source_bytes" /dev/urandom > source.bin

# Checks that snipwell's copy is the same as the reference tool's.
same() {
  cmp -s "$1" "$2" || { echo "FAILED: $1 differs from $2" >&2; exit 1; }
}

sw="$program"
head_cmd="head -c $write_bytes source.bin > ref.bin"
tail_cmd="tail -c $write_bytes source.bin > ref.bin"
pager_ref="head -c $read_bytes source.bin | tr '\\000-\\037' ' ' | fold -b -w 79 | sed 's/\$/\\r/' > ref.txt"

# The output file must not exist, or snipwell would ask before replacing it:
# every run writes a new file, as head's does. The earlier build, when given,
# runs first, so that the copy checked afterwards is this build's.
first_cmd="write first $write_mb MB of source.bin to part.bin < /dev/null > /dev/null"
before_runs=()
if [ -n "$before" ]; then
  before_runs=(--prepare 'rm -f part.bin' -n before "$before $first_cmd")
fi
hyperfine --style basic --runs "$runs" --warmup 1 --export-csv first.csv \
  "${before_runs[@]}" \
  --prepare 'rm -f part.bin' -n snipwell "$sw $first_cmd" \
  --prepare 'rm -f ref.bin' -n head "$head_cmd"
same part.bin <(head -c "$write_bytes" source.bin)

hyperfine --style basic --runs "$runs" --warmup 1 --export-csv last.csv \
  --prepare 'rm -f part.bin' --prepare 'rm -f ref.bin' \
  -n snipwell "$sw write last $write_mb MB of source.bin to part.bin < /dev/null > /dev/null" \
  -n tail "$tail_cmd"
same part.bin <(tail -c "$write_bytes" source.bin)

hyperfine --style basic --runs "$runs" --warmup 1 --export-csv read.csv \
  -n snipwell "$sw read first $read_mb MB of source.bin < /dev/null > pages.txt" \
  -n pipeline "$pager_ref"
# The pager's lines, without its announcement and count line, are the
# pipeline's lines; sed leaves the last of those without its line feed.
same <(grep -a -v -e '^Printing those' -e '^After each' -e '^type ABORT' \
  -e ' Bytes printed\.' pages.txt) <(cat ref.txt; echo)

# Start-up: a refused command against head on a small file, without a shell.
head -c 100 source.bin > small.bin
hyperfine --style basic -N --runs $((runs * 40)) --warmup 10 --export-csv start.csv \
  -n snipwell "$sw reed first 10 bytes of small.bin" \
  -n head "head -c 10 small.bin"

# The mean wall time of the named command in a hyperfine CSV export.
mean() { awk -F, -v name="$2" '$1 == name { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Peak resident memory of one run, in KiB, against the part.
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null < /dev/null | tail -n 1; }
rm -f part.bin
first_kib=$(peak_kib "$sw" write first "$write_mb" MB of source.bin to part.bin)
rm -f part.bin
last_kib=$(peak_kib "$sw" write last "$write_mb" MB of source.bin to part.bin)
limit_kib=$(( write_bytes / 1024 + 8 * 1024 ))

# One line of the report: the case, both mean times of a CSV export, their
# ratio and its target. The fifth argument names the run that is measured,
# snipwell unless told.
report() {
  local label=$1 csv=$2 other=$3 target=$4 name=${5:-snipwell}
  local ours theirs
  ours=$(mean "$csv" "$name")
  theirs=$(mean "$csv" "$other")
  printf '%-42s %8.4f %8.4f %7s %7s\n' "$label" "$ours" "$theirs" \
    "$(ratio "$ours" "$theirs")" "$target"
}

echo
printf '%-42s %8s %8s %7s %7s\n' case snipwell other ratio target
report "write first $write_mb MB, new file vs head -c" first.csv head 0.70
if [ -n "$before" ]; then
  report "  the same with the --before build" first.csv head 0.70 before
fi
report "write last $write_mb MB vs tail -c" last.csv tail 0.70
report "read first $read_mb MB vs pipeline" read.csv pipeline 0.33
report "refused command vs head -c 10" start.csv head 1.00
echo
printf '%-42s %10s %10s\n' "peak memory (KiB)" measured limit
printf '%-42s %10s %10s\n' "write first $write_mb MB" "$first_kib" "$limit_kib"
printf '%-42s %10s %10s\n' "write last $write_mb MB" "$last_kib" "$limit_kib"
