#!/usr/bin/env bash
# Installs, idempotently, every Debian package that building, testing and running talq needs.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git mold
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
  libgl-dev libxkbcommon-dev libxkbcommon-x11-dev
  nlohmann-json3-dev libsimdjson-dev libpugixml-dev
  libzip-dev zipcmp zipmerge ziptool
  libssl-dev libcurl4-openssl-dev
  libhidapi-dev libudev-dev
  libgif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-wqy-microhei fonts-noto-ui-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
