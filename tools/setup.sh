#!/bin/sh
# Idempotent set-up of a fresh Debian 12 machine for building and testing.
# Installs only what is missing, so a second run costs a few dpkg queries.
set -eu

PACKAGES="build-essential g++-multilib cmake ninja-build python3 git \
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib \
  libgtest-dev:i386 libbenchmark-dev:i386 libc6-dev:i386 \
  nlohmann-json3-dev dpkg-dev openssl clang libclang-rt-dev clang-format qemu-system-arm \
  libvterm-dev:i386 tmux"

# Node.js and npm run the Matter JavaScript packages of the interop check
# (tests/interop/matter_js). Debian's are installed only when there is no
# node at all: a node installed otherwise (often newer) is kept as it is.
if ! command -v node >/dev/null 2>&1; then PACKAGES="$PACKAGES nodejs npm"; fi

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

# The interop check's packages, at the versions of its package-lock.json,
# into that folder's node_modules (never globally); again only when
# node_modules is missing or older than the lock file. The set-up's other
# fetch: the tests that use the packages never reach the network.
interop="$(dirname "$0")/../tests/interop/matter_js"
if ! command -v npm >/dev/null 2>&1; then
  echo "setup: node is installed but npm is not; install the npm that goes with this node" >&2
  exit 1
fi
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 18 ]; then
  echo "setup: node $(node --version) is too old for tests/interop/matter_js (18 or newer)" >&2
  exit 1
fi
if [ ! -f "$interop/node_modules/.package-lock.json" ] ||
  [ "$interop/package-lock.json" -nt "$interop/node_modules/.package-lock.json" ]; then
  echo "setup: installing the Matter JavaScript packages (npm ci in tests/interop/matter_js)"
  (cd "$interop" && npm ci --no-audit --no-fund --loglevel=error)
fi
