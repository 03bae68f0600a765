#!/usr/bin/env bash
# Installs what is missing, builds talq and starts it. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALQ_BUILD_TESTS=OFF -DTALQ_BUILD_BENCH=OFF >/dev/null
cmake --build build --target talq talq_res
exec ./build/bin/talq "$@"
