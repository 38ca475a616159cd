# The file systems that bench/bench.sh runs its writes on, to be sourced
# after $work (the bench's own folder, removed at its end) is set:
#
#   make_file_systems   fills `folders` with the folders to run in and
#                       `labels` with their file systems' names: $work
#                       itself, and as root an XFS and a btrfs file system,
#                       each made on a sparse image of 8 GiB in $work and
#                       mounted on $work/xfs and $work/btrfs; `notes` says
#                       why one was left out
#   remove_file_systems unmounts them and detaches their loop devices,
#                       however the bench ends (bench.sh's trap)
#
# The images are attached with direct I/O, so that an image's own page cache
# does not hold every block a second time. They hold the source, head's copy
# and the output, and leave the room that an overwrite asks for its aside
# file and the output (twice the part, a sixteenth more), which it checks
# before it knows that they will share the source's blocks: with less, the
# overwrite would take the route through memory. Loop
# devices are taken with losetup --find, so that other programs' loop
# devices on the same machine are left alone.

folders=()
labels=()
notes=()
mounts=()
loops=()

make_file_systems() {
  local type image loop
  folders=("$work")
  labels=("$(findmnt -n -o FSTYPE --target "$work")")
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
    truncate -s 8G "$image"
    "mkfs.$type" -q "$image"
    loop=$(losetup --find --show --direct-io=on "$image")
    loops+=("$loop")
    mkdir "$work/$type"
    mount -t "$type" "$loop" "$work/$type"
    mounts=("$work/$type" "${mounts[@]}")
    folders+=("$work/$type")
    labels+=("$type")
  done
}

remove_file_systems() {
  local item
  for item in "${mounts[@]}"; do umount "$item" || umount -l "$item" || true; done
  for item in "${loops[@]}"; do losetup -d "$item" || true; done
}
