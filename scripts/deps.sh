#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need (only what is missing).
#   --build  only what building the programs and their Debian package needs (scripts/package.sh)
#   --list   print the packages instead of installing them
set -euo pipefail
BUILD_PKGS=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-networkauth-dev
  libsqlite3-dev libssl-dev libzip-dev zlib1g-dev libdeflate-dev libpugixml-dev libcurl4-openssl-dev libfreexl-dev libmariadb-dev
  libvmime-dev
  tango-icon-theme
  dpkg-dev file
)
TEST_PKGS=(
  qt6-translations-l10n sqlite3 openssl
  libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev
  python3 python3-openpyxl poppler-utils libreoffice-calc-nogui libreoffice-writer-nogui python3-docx
  fonts-dejavu-core fonts-liberation
  xvfb xauth x11-utils openbox libxcb1-dev
  mariadb-server-core mariadb-client-core
  dovecot-imapd python3-aiosmtpd
  xdg-utils desktop-file-utils shared-mime-info libfile-mimeinfo-perl
  lintian appstream man-db groff-base
)
build_only=0
list=0
for arg in "$@"; do
  case "$arg" in
    --build) build_only=1 ;;
    --list) list=1 ;;
    *) echo "Usage: scripts/deps.sh [--build] [--list]" >&2; exit 2 ;;
  esac
done
PKGS=("${BUILD_PKGS[@]}")
[ "$build_only" -eq 1 ] || PKGS+=("${TEST_PKGS[@]}")
if [ "$list" -eq 1 ]; then
  printf '%s\n' "${PKGS[@]}"
  exit 0
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Servers the tests start themselves (MariaDB, dovecot) must not start as system services.
  guard=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    guard=1
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  [ -z "$guard" ] || $SUDO rm -f /usr/sbin/policy-rc.d
fi
