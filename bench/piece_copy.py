#!/usr/bin/env python3
# Copies the first COUNT bytes of SOURCE into the new file OUTPUT with
# copy_file_range in pieces of PIECE bytes each, one request a piece, as the
# program's copy engine (transfer/part_copy.cc) does with pieces of one size,
# and prints the number of pieces and the median time of one piece in
# seconds. bench/bench.sh times it for several piece sizes against head -c:
# the figures behind the engine's sizes (a first piece of 1 MiB, grown while
# a piece takes under 1/20 s, up to 1 GiB).
#
# Usage: piece_copy.py SOURCE OUTPUT COUNT PIECE
import os
import statistics
import sys
import time


def main():
    source, output, count, piece = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    times = []
    with open(source, "rb") as src, open(output, "xb") as out:
        done = 0
        while done < count:
            began = time.monotonic()
            copied = os.copy_file_range(src.fileno(), out.fileno(),
                                        min(piece, count - done), done, done)
            times.append(time.monotonic() - began)
            if copied <= 0:
                sys.exit("copy_file_range copied nothing at %d" % done)
            done += copied
    print("%d %.6f" % (len(times), statistics.median(times)))


if __name__ == "__main__":
    main()
