#pragma once
// The document engines module, loaded once on first use: beside the program, else where this
// build put it. Its libraries (poppler, tesseract, leptonica and theirs) are then in the
// process, kept to the module's own lookups, until it ends.

#include "shared/desktop/pdf_ocr/engines/document_engines.hpp"

namespace vorla::desktop {

// The engines, or none when the module cannot be loaded; the first failure is said once on
// standard error with the loader's reason.
const engines::DocumentEngines* documentEngines();

}  // namespace vorla::desktop
