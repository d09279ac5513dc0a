#pragma once
// The JSON tree of the record codecs and the two switches a reader or writer is built with.

#include "platform/json/json.hpp"

namespace vorla::model::codec {

// Objects keep their members in the order read or written: records write their keys in
// declaration order, and a payload kept as a tree prints in the order it was read.
using Json = platform::OrderedJson;

struct JsonConfig {
  // Keys a record does not declare: skipped when true, a decoding failure when false.
  bool ignoreUnknownKeys = false;
  // Optional fields holding their default: written (nulls as JSON null) when true, left out when false.
  bool encodeDefaults = false;
  // Optional fields that are absent (JSON null): written as null when true, left out when false,
  // whatever encodeDefaults says. Formats that never carry null turn it off.
  bool explicitNulls = true;

  bool operator==(const JsonConfig&) const = default;
};

}  // namespace vorla::model::codec
