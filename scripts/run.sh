#!/usr/bin/env bash
# Installs what is missing, builds and starts the program on the display.
# The home folder (bases, templates, documents) is ~/Ворт-Смета unless VORT_HOME says otherwise;
# the program creates everything it needs there at its first start and remembers it, so that a
# document opened later from a file manager finds the same home.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
export VORT_HOME="${VORT_HOME:-$HOME/Ворт-Смета}"
mkdir -p "$VORT_HOME"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb (:99)." >&2
  exec xvfb-run -a -s "-screen 0 1600x1000x24" ./build/app/vort_8 "$@"
fi
exec ./build/app/vort_8 "$@"
