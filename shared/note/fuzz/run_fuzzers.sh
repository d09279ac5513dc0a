#!/bin/sh
# Builds the libFuzzer targets of the note record decoders with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from a copy of its seed corpus.
#
#   shared/note/fuzz/run_fuzzers.sh [seconds per target, default 10] [build dir]
#
# Exits non-zero when a target crashes or a decoder fails in a way its format does not allow.
set -eu
SECONDS_PER_TARGET="${1:-10}"
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
OUT="${2:-$ROOT/build-fuzz-note}"
CXX="${CXX_FUZZ:-clang++}"
command -v "$CXX" >/dev/null || { echo "clang++ not found: fuzz targets not built" >&2; exit 0; }
mkdir -p "$OUT/obj"
FLAGS="-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -I$ROOT $(pkg-config --cflags libsodium icu-uc icu-i18n)"
LIBS="$(pkg-config --libs libsodium icu-uc icu-i18n) -lfmt -ldate-tz -lpthread"
SOURCES="$(ls "$ROOT"/platform/core/*.cpp "$ROOT"/platform/time/*.cpp "$ROOT"/platform/async/*.cpp "$ROOT"/platform/bytes/*.cpp "$ROOT"/platform/text/*.cpp "$ROOT"/platform/json/*.cpp \
  "$ROOT"/shared/model/uuid.cpp "$ROOT"/shared/model/codec/*.cpp "$ROOT"/shared/note/*.cpp)"
OBJECTS=""
for src in $SOURCES; do
  obj="$OUT/obj/$(echo "${src#$ROOT/}" | tr / _).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
    $CXX $FLAGS -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
  fi
  OBJECTS="$OBJECTS $obj"
done
status=0
for target in "$ROOT"/shared/note/fuzz/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  seeds="$ROOT/shared/note/fuzz/corpus/${name%_fuzz}"
  $CXX $FLAGS -fsanitize=fuzzer "$target" $OBJECTS $LIBS -o "$OUT/$name"
  mkdir -p "$OUT/corpus/$name"
  cp "$seeds"/* "$OUT/corpus/$name/"
  echo "== $name ($(ls "$OUT/corpus/$name" | wc -l) inputs in the corpus)"
  if ! "$OUT/$name" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=0 "$OUT/corpus/$name" \
      > "$OUT/$name.log" 2>&1; then
    echo "FAILED: $name (see $OUT/$name.log)" >&2
    status=1
  fi
done
exit $status
