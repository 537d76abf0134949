#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need (only what is missing).
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libsqlite3-dev sqlite3 libssl-dev openssl libzip-dev libpugixml-dev libcurl4-openssl-dev libfreexl-dev libmariadb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-openpyxl poppler-utils libreoffice-calc-nogui libreoffice-writer-nogui python3-docx
  fonts-dejavu-core fonts-liberation
  xvfb xauth
  tango-icon-theme
  mariadb-server-core mariadb-client-core
  libvmime-dev dovecot-imapd python3-aiosmtpd qt6-networkauth-dev
  xdg-utils desktop-file-utils shared-mime-info libfile-mimeinfo-perl dpkg-dev
)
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
