#!/bin/sh
# Builds the libFuzzer targets of the document text cutting and the RTF reader with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a bounded time from a copy
# of its seed corpus (fuzz/corpus/ of each folder).
#
#   shared/desktop/fuzz/run_fuzzers.sh [seconds per target, default 10] [build dir]
set -eu
SECONDS_PER_TARGET="${1:-10}"
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
OUT="${2:-$ROOT/build-fuzz-desktop}"
. "$ROOT/scripts/fuzz-common.sh"
compile_objects "$ROOT"/platform/core/*.cpp "$ROOT"/platform/text/*.cpp "$ROOT"/platform/json/*.cpp "$ROOT"/platform/rtf/*.cpp \
  "$ROOT"/platform/bytes/secure_memory.cpp "$ROOT"/shared/desktop/structured_text.cpp "$ROOT"/shared/desktop/evidence_budget.cpp
run_target "$ROOT"/shared/desktop/fuzz/structured_text_fuzz.cpp "$ROOT/shared/desktop/fuzz/corpus"
run_target "$ROOT"/platform/rtf/fuzz/rtf_reader_fuzz.cpp "$ROOT/platform/rtf/fuzz/corpus"
exit $status
