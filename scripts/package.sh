#!/usr/bin/env bash
# Builds the Debian package of the program into build/package/ (vort-8_<version>_<arch>.deb).
# Install it with: sudo apt install ./build/package/vort-8_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
cpack --config build/CPackConfig.cmake -B build/package
ls -1 build/package/*.deb
