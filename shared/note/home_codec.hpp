#pragma once
// The home record contract: a version, the document's text and the notes it was written from.
// Tolerant of later versions: a body of a higher version is read as far as this build
// understands it and marked as holding content it does not read; one that does not read as a
// document is ignored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/note/home_records.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::note {

class HomeCodec {
 public:
  static constexpr std::size_t MAX_DOC_BYTES = 65536;

  static const HomeCodec& shared();

  // None when the record is to be ignored (version 0 or below, or a later version that is no
  // valid document). Throws IllegalStateError ("Check failed." for another kind or a parent,
  // else the codec's messages) or CharacterCodingError for bytes that are not UTF-8.
  std::optional<HomeRecord> decode(const space::SpaceRecordMetadata& metadata, platform::ByteView bytes) const;
  // The document and whether the body holds content this build does not read.
  std::optional<std::pair<HomeDoc, bool>> decodePayload(platform::ByteView bytes) const;
  // Throws IllegalArgumentError "Home outside the record contract" unless `home` is a valid
  // version-1 document. "version" is always written.
  platform::Bytes encode(const HomeDoc& home) const;
  bool valid(const HomeDoc& home) const;

  // The serial names of HomeDoc and of HomeBasis, in declaration order.
  const std::vector<std::string_view>& documentKeys() const { return documentKeys_; }
  const std::vector<std::string_view>& basisKeys() const { return basisKeys_; }

 private:
  HomeCodec();

  std::vector<std::string_view> documentKeys_;
  std::vector<std::string_view> basisKeys_;
};

}  // namespace vorla::note
