#pragma once
// The JSON object form of a tool result's card data, as stored with a reply and streamed by
// the runner under "presentation".

#include <optional>

#include "shared/model/codec/json_config.hpp"
#include "shared/model/tool_presentation.hpp"

namespace vorla::model {

// The reader configuration of the "connectors" and "sources" members: unknown keys skipped.
inline constexpr codec::JsonConfig kPresentationJson{.ignoreUnknownKeys = true, .encodeDefaults = false};

// Reads a presentation leniently: unknown keys are ignored, a few texts default to "", list
// elements missing a required value are dropped, and anything unusable as a whole gives
// nothing. Only the member that "type" names is filled. Never fails.
std::optional<ToolPresentation> parseToolPresentation(const codec::Json* element);
std::optional<ToolPresentation> parseToolPresentation(const std::optional<codec::Json>& element);

// Writes every member that is present (whatever the type says); optional values only when
// present. parseToolPresentation reads the result back.
codec::Json toJson(const ToolPresentation& presentation);

}  // namespace vorla::model
