#!/bin/sh
# Builds the libFuzzer targets of the note record decoders with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from a copy of its seed corpus.
#
#   shared/note/fuzz/run_fuzzers.sh [seconds per target, default 10] [build dir]
#
# Exits non-zero when a target crashes or a decoder fails in a way its format does not allow.
# Only the decoders' sources are compiled: the library also holds the repositories, which stand
# on the space, runner and account groups.
set -eu
SECONDS_PER_TARGET="${1:-10}"
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
OUT="${2:-$ROOT/build-fuzz-note}"
. "$ROOT/scripts/fuzz-common.sh"
compile_objects "$ROOT"/platform/core/*.cpp "$ROOT"/platform/time/*.cpp "$ROOT"/platform/async/*.cpp "$ROOT"/platform/bytes/*.cpp \
  "$ROOT"/platform/text/*.cpp "$ROOT"/platform/json/*.cpp "$ROOT"/shared/model/uuid.cpp "$ROOT"/shared/model/codec/*.cpp \
  "$ROOT"/shared/note/note_codec.cpp "$ROOT"/shared/note/note_payload.cpp "$ROOT"/shared/note/note_event.cpp \
  "$ROOT"/shared/note/note_text_checks.cpp "$ROOT"/shared/note/shared_change_codec.cpp \
  "$ROOT"/shared/note/suggested_update_codec.cpp
for target in "$ROOT"/shared/note/fuzz/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  run_target "$target" "$ROOT/shared/note/fuzz/corpus/${name%_fuzz}"
done
exit $status
