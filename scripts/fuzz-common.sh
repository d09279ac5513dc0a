# Shared by the groups' fuzz/run_fuzzers.sh: sourced after they set ROOT, OUT and
# SECONDS_PER_TARGET. Compiles with clang (AddressSanitizer and UndefinedBehaviorSanitizer);
# without clang it says so and the calling script ends successfully.
CXX="${CXX_FUZZ:-clang++}"
command -v "$CXX" >/dev/null || { echo "clang++ not found: fuzz targets not built" >&2; exit 0; }
mkdir -p "$OUT/obj"
FLAGS="-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -I$ROOT $(pkg-config --cflags libsodium icu-uc icu-i18n)"
LIBS="$(pkg-config --libs libsodium icu-uc icu-i18n) -lfmt -ldate-tz -lpthread"
status=0

# Compiles each of the given sources once (again when it changed) into OBJECTS.
compile_objects() {
  OBJECTS=""
  for src in "$@"; do
    obj="$OUT/obj/$(echo "${src#$ROOT/}" | tr / _).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
      $CXX $FLAGS -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
    fi
    OBJECTS="$OBJECTS $obj"
  done
}

# run_target <fuzz target source> [seed folder]: links the target over OBJECTS and runs it for
# SECONDS_PER_TARGET from its corpus (seeded from the folder when given); a crash sets status.
run_target() {
  name="$(basename "$1" .cpp)"
  $CXX $FLAGS -fsanitize=fuzzer "$1" $OBJECTS $LIBS -o "$OUT/$name"
  mkdir -p "$OUT/corpus/$name"
  if [ -n "${2:-}" ]; then cp "$2"/* "$OUT/corpus/$name/"; fi
  echo "== $name ($(ls "$OUT/corpus/$name" | wc -l) inputs in the corpus)"
  if ! "$OUT/$name" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=0 "$OUT/corpus/$name" \
      > "$OUT/$name.log" 2>&1; then
    echo "FAILED: $name (see $OUT/$name.log)" >&2
    status=1
  fi
}
