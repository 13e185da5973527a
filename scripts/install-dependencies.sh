#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# the machine lacks. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libsfml-dev libeigen3-dev nlohmann-json3-dev
    libgtest-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev libomp-dev
    # llvm-symbolizer for clang 14: the sanitizers name the frames of their
    # reports with it, and the leak suppressions match those names.
    llvm-14
    xvfb xauth xdotool imagemagick libgl1-mesa-dri
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} == 0)); then
    echo "All build and test dependencies are installed."
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
