#!/bin/sh
# Idempotent set-up of a fresh Debian 12 machine for building and testing.
# Installs only what is missing, so a second run costs a few dpkg queries.
set -eu

PACKAGES="build-essential g++-multilib cmake ninja-build python3 git \
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib \
  libgtest-dev:i386 libbenchmark-dev:i386 libc6-dev:i386 \
  nlohmann-json3-dev dpkg-dev openssl clang libclang-rt-dev clang-format qemu-system-arm \
  libvterm-dev:i386 tmux"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  NEED_UPDATE=1
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "setup: installing$missing"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# The sources of lwIP and Mbed TLS at their pinned versions
# (third_party/sources.txt), checked and unpacked into the user's cache (not
# the work tree); nothing to do once they are there. The only fetch: the
# build itself never reaches the network.
sh "$(dirname "$0")/fetch_third_party.sh"
