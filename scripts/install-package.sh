#!/usr/bin/env bash
# Installs a built package with apt (its dependencies come along), as root or through sudo.
# Usage: scripts/install-package.sh build-package/package/vort-8_<version>_<arch>.deb
set -euo pipefail
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
  echo "Usage: scripts/install-package.sh PACKAGE.deb" >&2
  exit 2
fi
deb=$(readlink -f "$1")
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y "$deb"
