#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with; does nothing when they are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang lld llvm                       # fixtures for foreign targets, libFuzzer, llvm-readobj & co
  libfmt-dev libspdlog-dev libjsoncpp-dev libsqlite3-dev libcapstone-dev libclang-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  gdb gdb-multiarch binutils openjdk-17-jdk-headless time   # time: peak memory in benchmarks/run.sh
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
