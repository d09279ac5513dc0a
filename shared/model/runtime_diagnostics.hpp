#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorla::model {

// Reduces a runtime-diagnostics JSON object to the fixed safe subset that may be stored, shown
// or sent: "mode" and "backend" as short plain strings, two boolean flags and fourteen whole
// counters, each kept exactly as written and in its original order. Anything else is dropped.
// Absent when nothing is kept or the text is not a JSON object. Never fails.
std::optional<std::string> sanitizedRuntimeDiagnostics(std::optional<std::string_view> value);

}  // namespace vorla::model
