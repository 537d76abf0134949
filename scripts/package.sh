#!/usr/bin/env bash
# Builds the Debian package of the program into build-package/package/
# (vort-8_<version>_<arch>.deb): only the build dependencies are installed and only the two
# programs and what they install are built, in a build folder of their own (CMake preset
# "package"). With --install the package is installed too (apt; sudo only when not root).
set -euo pipefail
cd "$(dirname "$0")/.."
install=0
for arg in "$@"; do
  case "$arg" in
    --install) install=1 ;;
    *) echo "Usage: scripts/package.sh [--install]" >&2; exit 2 ;;
  esac
done
bash scripts/deps.sh --build
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
rm -f build-package/package/vort-8_*.deb
cpack --config build-package/CPackConfig.cmake -B build-package/package
deb=$(ls -1 build-package/package/vort-8_*.deb)
echo "$deb"
if [ "$install" -eq 1 ]; then
  bash scripts/install-package.sh "$deb"
fi
