#pragma once
// The JSON settings of the space cache's documents: compact, values at their defaults left
// out, nulls written, strict. The drafts document alone skips keys it does not know.

#include "shared/model/codec/record_json.hpp"

namespace vorla::space {

inline const model::codec::RecordJson& cacheRecordJson() {
  static const model::codec::RecordJson format(
      model::codec::JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = false, .explicitNulls = true});
  return format;
}

inline const model::codec::RecordJson& cacheDraftsJson() {
  static const model::codec::RecordJson format(
      model::codec::JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false, .explicitNulls = true});
  return format;
}

}  // namespace vorla::space
