#!/bin/sh
# Builds the libFuzzer targets of the sealed-format decoders with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from its seed corpus in
# the tree (fuzz/corpus/<target>/) and fresh seeds: the valid inputs the unit tests use
# (write_seeds.cpp, which wrote the tree's corpus; it fails when a target no longer accepts one
# of them).
#
#   shared/encryption/fuzz/run_fuzzers.sh [seconds per target, default 10] [build dir]
#
# Exits non-zero when a target crashes or a decoder fails in a way its format does not allow.
set -eu
SECONDS_PER_TARGET="${1:-10}"
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
OUT="${2:-$ROOT/build-fuzz-encryption}"
. "$ROOT/scripts/fuzz-common.sh"
compile_objects "$ROOT"/platform/core/*.cpp "$ROOT"/platform/time/*.cpp "$ROOT"/platform/async/*.cpp "$ROOT"/platform/bytes/*.cpp \
  "$ROOT"/platform/text/*.cpp "$ROOT"/platform/json/*.cpp "$ROOT"/shared/model/uuid.cpp "$ROOT"/shared/model/pin_policy.cpp \
  $(find "$ROOT/shared/encryption" -name '*.cpp' -not -path '*/tests/*' -not -path '*/fuzz/*' -not -path '*/bench/*')
$CXX $FLAGS "$ROOT/shared/encryption/fuzz/write_seeds.cpp" $OBJECTS $LIBS -o "$OUT/write_seeds"
"$OUT/write_seeds" "$OUT/corpus"
for target in "$ROOT"/shared/encryption/fuzz/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  run_target "$target" "$ROOT/shared/encryption/fuzz/corpus/${name%_fuzz}"
done
exit $status
