#pragma once
// One run of the read-state document's decoder over outside bytes: it may refuse them only with
// a platform::JsonError, and a document it accepts is written back to a text that decodes to the
// same document with its marks in the same order. Shared by the libFuzzer target and the unit
// test that replays the seed corpus.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/json/json_error.hpp"
#include "shared/chat/conversation/conversation_read_doc.hpp"

namespace vorla::chat::fuzzing {

// Whether the bytes were a document of this version (false: refused or another version).
inline bool runReadDocOnce(const std::uint8_t* data, std::size_t size) {
  std::optional<ConversationReadDoc> doc;
  try {
    doc = ConversationReadCodec::decode(platform::Bytes(data, data + size));
  } catch (const platform::JsonError&) {
    return false;
  }
  if (!doc) return false;
  const platform::Bytes written = ConversationReadCodec::encode(*doc);
  const std::optional<ConversationReadDoc> again = ConversationReadCodec::decode(written);
  if (!again || *again != *doc ||
      !std::equal(again->seen.begin(), again->seen.end(), doc->seen.begin(), doc->seen.end()) ||
      ConversationReadCodec::encode(*again) != written) {
    std::abort();
  }
  return true;
}

}  // namespace vorla::chat::fuzzing
