#!/bin/sh
# Builds the libFuzzer target of the PDF engine (opening, inspection, a small render) with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for a bounded time from a copy of
# its seed corpus (fuzz/corpus: two of the tests' PDFs and the encrypted fixture).
#
#   shared/desktop/pdf_ocr/fuzz/run_fuzzers.sh [seconds, default 10] [build dir]
set -eu
SECONDS_PER_TARGET="${1:-10}"
ROOT="$(cd "$(dirname "$0")/../../../.." && pwd)"
OUT="${2:-$ROOT/build-fuzz-pdf}"
. "$ROOT/scripts/fuzz-common.sh"
# The engines are linked into the target instead of loaded as their module.
FLAGS="$FLAGS -DVORLA_DOCUMENT_ENGINES_LINKED $(pkg-config --cflags poppler-cpp tesseract lept)"
LIBS="$LIBS $(pkg-config --libs poppler-cpp tesseract lept)"
compile_objects "$ROOT"/platform/core/*.cpp "$ROOT"/platform/text/*.cpp \
  "$ROOT"/shared/desktop/pdf_ocr/page_layout.cpp "$ROOT"/shared/desktop/pdf_ocr/pdf_engine.cpp \
  "$ROOT"/shared/desktop/pdf_ocr/document_engines_loader.cpp \
  "$ROOT"/shared/desktop/pdf_ocr/engines/document_engines.cpp
run_target "$ROOT"/shared/desktop/pdf_ocr/fuzz/pdf_pages_fuzz.cpp "$ROOT/shared/desktop/pdf_ocr/fuzz/corpus"
exit $status
