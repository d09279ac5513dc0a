/*
 * Builds the text forms of the home types, leaving the document's content out.
 */
#include "shared/note/home_records.hpp"

#include <fmt/format.h>

namespace vorla::note {

std::string HomeDoc::toText() const { return "HomeDoc(REDACTED)"; }

std::string HomeRecord::toText() const { return fmt::format("HomeRecord({}, {})", objectId, revision); }

}  // namespace vorla::note
