#!/usr/bin/env bash
# Runs a command in which ARM64 programs start as if they were the machine's own: in a user and
# mount namespace of its own, a binfmt_misc of that namespace hands them to qemu-aarch64-static.
# Programs that the command's programs start are emulated too, and nothing is registered on the
# host or left behind when the command ends. Needs a kernel that gives each user namespace its own
# binfmt_misc (6.7 and later).
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: scripts/emulate-arm64.sh COMMAND [ARGUMENTS...]" >&2
  exit 2
fi

if [ "${RARO_ARM64_EMULATED:-}" != "namespace" ]; then
  command -v qemu-aarch64-static >/dev/null || { echo "emulate-arm64: qemu-aarch64-static is missing (scripts/setup-arm64.sh)" >&2; exit 1; }
  # This script again, inside the new namespaces.
  exec unshare --user --map-root-user --mount env RARO_ARM64_EMULATED=namespace bash "$0" "$@"
fi

# The ELF header of a 64-bit little-endian ARM executable, as Debian's qemu-user-static registers
# it; F opens the emulator now, so that it is found whatever root a program later sees.
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
printf '%s' ":qemu-aarch64:M::$magic:$mask:$(command -v qemu-aarch64-static):F" >/proc/sys/fs/binfmt_misc/register
export RARO_ARM64_EMULATED=yes
exec "$@"
