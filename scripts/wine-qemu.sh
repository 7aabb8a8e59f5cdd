#!/usr/bin/env bash
# The Wine command of the win32-qemu road (scripts/wine-env.sh): Debian's 32-bit Wine loader,
# its i386 code executed by qemu-user, for hosts whose kernel refuses 32-bit code.
#
#   wine-qemu.sh ARGS...          the 32-bit loader with ARGS (as `wine ARGS`)
#   wine-qemu.sh --run CMD...     CMD, whose i386 programs go to qemu-user
#   wine-qemu.sh --check          exits 0 when this kernel lets us mount a binfmt_misc of our own
#
# Nothing global changes: the command enters a user and mount namespace of its own, mounts a
# binfmt_misc there (Linux 6.7 and later allow it) and registers qemu-i386 for i386 ELF
# programs. Such a registration takes precedence over the kernel's own ELF loader and holds
# for every process started inside, so the loader, the programs it starts and the Wine server
# it spawns (a native x86_64 program) all run as they would on a 32-bit capable kernel. A
# command started inside (the marker is the registration itself) runs as it is.
#
# The user and group IDs 0-65535 are mapped onto themselves, so that the inside is the same
# root as the outside (the Wine server's socket folder and the prefixes keep their owners) and
# a test may still switch to the unprivileged test user. Writing such a map needs root outside;
# it is written from outside while the namespace's first program waits, which then starts
# again to gain root's capabilities inside.
#
# Exit status 125: the namespace or the registration could not be made (the message says which).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pieces=${RAV_QEMU_ROAD:-$here/../build/qemu-road}
qemu=$pieces/usr/bin/qemu-i386
loader=$pieces/usr/lib/wine/wine
binfmt=$pieces/binfmt   # the namespace's binfmt_misc is mounted here
entry=qemu-i386

fail() { echo "wine-qemu: $*" >&2; exit 125; }

case ${1:-} in
  --mapped)
    # First program inside: waits for the map, then starts again as root of the namespace.
    shift
    for _ in $(seq 1000); do
      grep -q . /proc/self/uid_map && exec "$0" --inside "$@"
      sleep 0.01
    done
    fail "the user namespace's ID map was not written" ;;
  --inside)
    shift
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
      fail "this kernel does not let a user namespace mount a binfmt_misc of its own (Linux 6.7 or later does)"
    if [ "${1:-}" = --check ]; then exit 0; fi
    # i386 ELF programs: 32-bit, little-endian, ELF version 1, any OS ABI byte (masked), an
    # executable or a position-independent one (type 2 or 3), machine 3 (i386). "F" opens
    # the emulator now, so its path need not be reachable from wherever a program runs.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf ":$entry:M::$magic:$mask:$qemu:F" >"$binfmt/register" 2>/dev/null ||
      fail "could not register $qemu for i386 programs"
    ;;
  *)
    # Already inside (a test switching user, a script running Wine commands): run as is.
    if [ ! -e "$binfmt/$entry" ]; then
      [ "$(id -u)" = 0 ] || fail "needs root to map the test user into its namespace"
      [ "${1:-}" = --check ] || [ -x "$qemu" ] || fail "no qemu-i386 at $qemu (scripts/setup.sh fetches it)"
      command -v unshare >/dev/null || fail "no unshare command"
      mkdir -p "$binfmt" || fail "cannot make $binfmt"
      outer=$(readlink /proc/self/ns/user)
      # The map is written from outside once this process has entered its namespace; the
      # writer is detached so that nothing waits for it.
      (
        (
          for _ in $(seq 1000); do
            if [ "$(readlink /proc/$$/ns/user 2>/dev/null)" != "$outer" ]; then
              echo '0 0 65536' >/proc/$$/gid_map && echo '0 0 65536' >/proc/$$/uid_map
              exit
            fi
            sleep 0.01
          done
        ) &
      )
      exec unshare --user --mount -- "$0" --mapped "$@"
    fi
    [ "${1:-}" = --check ] && exit 0
    ;;
esac

if [ "${1:-}" = --run ]; then
  shift
  exec "$@"
fi
exec "$loader" "$@"
