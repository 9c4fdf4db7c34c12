#!/usr/bin/env bash
# Installs the Debian packages Raro needs to build, run and test; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  # dpkg-shlibdeps, with which cpack names the libraries' packages in the .deb's Depends
  dpkg-dev
  # clang, the sanitizer runtimes of that same version (the sanitized suite, the fuzzers) and llvm's
  # llvm-symbolizer, so that a report names functions and lines (clang only recommends it)
  clang libclang-rt-dev llvm
  libgtest-dev libgmock-dev
  libsqlite3-dev libplist-dev rapidjson-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libfreetype-dev libharfbuzz-dev fonts-liberation libpng-dev
  libcairo2-dev libstb-dev libzip-dev libisal-dev libbenchmark-dev
  libcurl4-openssl-dev libcpp-httplib-dev libcli11-dev unzip curl
  # other zip writers, whose archives the extraction tests install: bsdtar, Info-ZIP's zip, 7-Zip
  libarchive-tools zip p7zip-full
  # strace, which the tests read the order of the pack install's flushes and renames with
  strace
  # a display for the window's tests (raro-sim --window), and xdotool, the person who clicks in it
  # (the recorder's test)
  xvfb xauth xdotool
  # headless Chromium: the run report's browser tests (ctest -L browser)
  chromium
  # nginx: the server the download benchmark measures the app against
  nginx-light
  # optipng: the PNG optimiser the pack size benchmark measures raro-pack make against
  optipng
  # strace: the tests that read which files a run touches
  strace
  # the phone's link between network namespaces (bench/mobile_link.h): delay, loss and cuts
  iproute2 util-linux vde-switch vde-wirefilter nftables
  # the Java side in a Java machine (raro-sim --java jvm): a JDK, and org.json, the JSON API the
  # phone's Java side has built in
  default-jdk-headless libandroid-json-java
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
