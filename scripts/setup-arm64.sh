#!/usr/bin/env bash
# Installs what the ARM64 build and its emulated test run need beside scripts/setup.sh's packages:
# the cross compilers, qemu's user-mode emulator and the arm64 builds of the libraries; only what
# is missing. With a build folder (scripts/setup-arm64.sh DIR) it also unpacks ISA-L for arm64 into
# DIR/sysroot: its Debian packages cannot be installed for two architectures at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# The libraries the project links, as in scripts/setup.sh; the header-only ones there are
# architecture-independent and already installed.
libraries=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libplist-dev libstb-dev libcpp-httplib-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libfreetype-dev libharfbuzz-dev
  libcairo2-dev libzip-dev libcurl4-openssl-dev
)
packages=(crossbuild-essential-arm64 qemu-user-static)
for library in "${libraries[@]}"; do
  packages+=("$library:arm64")
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
  fi
  echo "setup-arm64: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ $# -eq 0 ]; then
  exit 0
fi

# ISA-L's packages are not marked for installing beside another architecture's, so the arm64 build
# takes them unpacked into its own folder, with the pkg-config file pointed there.
sysroot="$(realpath -m "$1")/sysroot"
if [ -f "$sysroot/.unpacked" ]; then
  exit 0
fi
rm -rf "$sysroot"
mkdir -p "$sysroot/debs"
# apt's download user cannot write into a folder of root's; the files are checked as always.
(cd "$sysroot/debs" && apt-get download -qq -o APT::Sandbox::User=root libisal-dev:arm64 libisal2:arm64)
for deb in "$sysroot"/debs/*.deb; do
  dpkg -x "$deb" "$sysroot"
done
pc="$sysroot/usr/lib/aarch64-linux-gnu/pkgconfig/libisal.pc"
sed -i "s|^prefix=.*|prefix=$sysroot/usr|" "$pc"
grep -q "^prefix=$sysroot/usr\$" "$pc"
touch "$sysroot/.unpacked"
