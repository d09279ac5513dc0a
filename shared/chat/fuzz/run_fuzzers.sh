#!/bin/sh
# Builds the libFuzzer target of the read-state document's decoder with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs it for a bounded time from a copy of its seed corpus.
#
#   shared/chat/fuzz/run_fuzzers.sh [seconds per target, default 10] [build dir]
#
# Exits non-zero when the target crashes, fails other than with a JsonError, or writes back a
# document that reads differently. Give -max_len room for the 65,536-mark seed (libFuzzer takes
# the largest seed's size by default).
set -eu
SECONDS_PER_TARGET="${1:-10}"
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
OUT="${2:-$ROOT/build-fuzz-chat}"
. "$ROOT/scripts/fuzz-common.sh"
compile_objects "$ROOT"/platform/core/*.cpp "$ROOT"/platform/text/*.cpp "$ROOT"/platform/json/*.cpp \
  "$ROOT"/platform/bytes/*.cpp "$ROOT"/shared/chat/conversation/conversation_read_doc.cpp
run_target "$ROOT"/shared/chat/fuzz/conversation_read_fuzz.cpp "$ROOT/shared/chat/fuzz/corpus"
exit $status
