# The targets that the scripts build beside this machine's own Linux build,
# one a line, to be sourced by scripts/test.sh, scripts/install-deps.sh and
# scripts/package.sh. Each target is a configure, build and test preset of
# CMakePresets.json of the same name (the CMake side's list), a stage of
# scripts/test.sh and an option of the three scripts (--aarch64).
#
#   target    the name of the preset, the stage and the option
#   system    linux or windows: how its stage runs its tests (qemu-user or
#             the target's dynamic loader, or wine) and what it is packaged
#             as (a Debian package, or a zip)
#   when      ci: its stage runs under CI, and otherwise when its packages
#             are installed; asked: only when its option is given, as it
#             adds nothing that the other targets do not cover
#   triplet   its GNU triplet, which names its compilers, its binary tools
#             and its toolchain file cmake/<triplet>.cmake
#   packages  the Debian packages that build it and run its programs here:
#             its option of scripts/install-deps.sh installs them, and its
#             stage runs when they are installed; "name:i386" is a package
#             of the i386 architecture
#
# i386 needs no emulator: this machine's kernel runs its programs, through
# the dynamic loader of its cross tree. s390x is the one big-endian target:
# its build makes a big-endian C.UTF-8 for its tests from the locale sources
# (locales). windows-i686 runs under the 32-bit wine (wine32), which adds the
# i386 architecture to dpkg.
#
# Sourcing this defines the list targets, in the order of the table, and the
# arrays target_system, target_when, target_triplet and target_packages
# indexed by target, with two functions:
#
#   is_installed PACKAGE       true when the Debian package is installed
#   missing_package TARGET     prints the first package of the target that
#                              is not installed, or nothing

targets=()
declare -A target_system=() target_when=() target_triplet=() target_packages=()
while read -r target system when triplet packages; do
  case "$target" in '' | '#'*) continue ;; esac
  targets+=("$target")
  target_system[$target]=$system
  target_when[$target]=$when
  target_triplet[$target]=$triplet
  target_packages[$target]=$packages
done <<'EOF'
# target      system   when   triplet                packages
aarch64       linux    ci     aarch64-linux-gnu      g++-aarch64-linux-gnu qemu-user
i386          linux    ci     i686-linux-gnu         g++-i686-linux-gnu
armhf         linux    ci     arm-linux-gnueabihf    g++-arm-linux-gnueabihf qemu-user
s390x         linux    ci     s390x-linux-gnu        g++-s390x-linux-gnu qemu-user locales
ppc64el       linux    asked  powerpc64le-linux-gnu  g++-powerpc64le-linux-gnu qemu-user
riscv64       linux    asked  riscv64-linux-gnu      g++-riscv64-linux-gnu qemu-user
windows       windows  ci     x86_64-w64-mingw32     g++-mingw-w64-x86-64 wine wine64
windows-i686  windows  ci     i686-w64-mingw32       g++-mingw-w64-i686 wine wine32:i386
EOF
unset target system when triplet packages

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing_package() {
  local package
  for package in ${target_packages[$1]}; do
    is_installed "$package" || {
      echo "$package"
      return
    }
  done
}
