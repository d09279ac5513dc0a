#pragma once
// The document engines module, loaded once on first use: beside the program, else where this
// build put it. Its libraries (poppler, tesseract, leptonica and theirs) are then in the
// process, kept to the module's own lookups, until it ends.

#include <string>
#include <vector>

#include "shared/desktop/pdf_ocr/engines/document_engines.hpp"

namespace vorla::desktop {

inline constexpr const char* kDocumentEnginesModule = "libvorla_document_engines.so";

// The engines, or none when the module cannot be loaded; the first failure is said once on
// standard error with the loader's reason.
const engines::DocumentEngines* documentEngines();

// Loads the module from the first of `candidates` (absolute paths) that it can: the engines, or
// none, said then in one line on standard error with the loader's reason. documentEngines()
// tries its two places once.
const engines::DocumentEngines* loadDocumentEngines(const std::vector<std::string>& candidates);

}  // namespace vorla::desktop
