#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test (UI tests on Qt's offscreen platform). The benchmarks are built too, so they
# keep compiling, but not run. Then builds the threaded tests once more with ThreadSanitizer and
# runs them again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALQ_SANITIZE=ON -DTALQ_BUILD_BENCH=ON >/dev/null
cmake --build build-test
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"

# Then ThreadSanitizer, over the programs that run device, reader, bridge and worker threads
# beside the UI thread (the tests labelled "threaded"): any report fails its test. Qt and the
# system libraries are not built with it; tests/tsan.supp says which of their doings it skips.
cd ..
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALQ_TSAN=ON -DTALQ_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --target threaded_tests
cd build-tsan
QT_QPA_PLATFORM=offscreen \
  TSAN_OPTIONS="suppressions=$(cd .. && pwd)/tests/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4" \
  ctest -L threaded --output-on-failure -j"$(nproc)"
