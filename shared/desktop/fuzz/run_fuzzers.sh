#!/bin/sh
# Builds the libFuzzer targets of the document text cutting and the RTF reader with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a bounded time.
#
#   shared/desktop/fuzz/run_fuzzers.sh [seconds per target, default 10] [build dir]
set -eu
SECONDS_PER_TARGET="${1:-10}"
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
OUT="${2:-$ROOT/build-fuzz-desktop}"
CXX="${CXX_FUZZ:-clang++}"
command -v "$CXX" >/dev/null || { echo "clang++ not found: fuzz targets not built" >&2; exit 0; }
mkdir -p "$OUT/obj"
FLAGS="-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -I$ROOT $(pkg-config --cflags libsodium icu-uc icu-i18n)"
LIBS="$(pkg-config --libs libsodium icu-uc icu-i18n) -lfmt -lpthread"
SOURCES="$(ls "$ROOT"/platform/core/*.cpp "$ROOT"/platform/text/*.cpp "$ROOT"/platform/json/*.cpp "$ROOT"/platform/rtf/*.cpp "$ROOT"/platform/bytes/secure_memory.cpp \
  "$ROOT"/shared/desktop/structured_text.cpp "$ROOT"/shared/desktop/evidence_budget.cpp)"
OBJECTS=""
for src in $SOURCES; do
  obj="$OUT/obj/$(echo "${src#$ROOT/}" | tr / _).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
    $CXX $FLAGS -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
  fi
  OBJECTS="$OBJECTS $obj"
done
status=0
for target in "$ROOT"/shared/desktop/fuzz/structured_text_fuzz.cpp "$ROOT"/platform/rtf/fuzz/rtf_reader_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  $CXX $FLAGS -fsanitize=fuzzer "$target" $OBJECTS $LIBS -o "$OUT/$name"
  mkdir -p "$OUT/corpus-$name"
  "$OUT/$name" -max_total_time="$SECONDS_PER_TARGET" "$OUT/corpus-$name" || status=1
done
exit $status
