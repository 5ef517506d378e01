#!/usr/bin/env bash
# Installs what is missing, builds the program and its data, and starts it.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
tavo_install_packages
tavo_build "$TAVO_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$TAVO_ROOT/build/game/tavo2000" "$@"
