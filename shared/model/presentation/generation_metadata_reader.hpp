#pragma once
// Reads the stored facts of a generated reply: the body of a "generation_metadata" (or older
// "generation_quality") event, snake_case keys.

#include <optional>

#include "shared/model/codec/json_config.hpp"
#include "shared/model/generation_metadata.hpp"

namespace vorla::model {

// The record, or nothing when a required value (generation id, model id and display name,
// response style, generation time) is missing or unusable. Never fails. Tool lists read
// "research" as "web_search" and drop repeats; the rejected tools stay as stored.
std::optional<GenerationMetadata> parseGenerationMetadata(const codec::Json& body);

}  // namespace vorla::model
