#pragma once
// The note record contract: which members and values a note body may hold at which version,
// its limits, and the one place where bodies become NoteRecords and payloads become bodies.
// Lenient in one direction only: a body from a newer build has its unknown top-level members
// set aside (and written back unchanged), its over-long lists cut and unknown nested content
// dropped, and the record is marked as holding excluded content. Nothing it writes breaks the
// contract.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/bytes/bytes.hpp"
#include "shared/note/note_event.hpp"
#include "shared/note/note_payload.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::note {

// One decrypted note.
struct NoteRecord {
  std::string spaceId;
  std::string objectId;
  std::int64_t revision = 0;
  std::string createdBy;
  std::string updatedBy;
  NotePayload payload;
  // The stored body holds content this build does not read or that exceeds the limits:
  // writing the payload back would lose or change it.
  bool excludedContent = false;
  // The stored body's top-level members that are not payload keys, in their order.
  Json preserved = Json::object();

  // The calendar event among the preserved members, read each time.
  std::optional<NoteEvent> event() const;

  // Equal preserved members in any order.
  bool operator==(const NoteRecord& other) const;
  // "NoteRecord(s1, o1, 3)".
  std::string toText() const;
};

class NoteCodec {
 public:
  static constexpr std::int32_t MAX_TEXT_BYTES = 4096;
  static constexpr std::int32_t MAX_PAGE_BYTES = 32768;
  static constexpr std::int32_t MAX_WAKE_BASIS = 16;
  static constexpr std::int32_t MAX_WATCHES = 16;
  static constexpr std::int32_t MAX_SOURCES = 32;
  static constexpr std::int32_t MAX_SOURCE_MESSAGES = 64;
  static constexpr std::int32_t MAX_WATCH_BYTES = 1024;
  static constexpr std::int32_t MAX_PARTS = 100;
  static constexpr std::int32_t MAX_PART_TEXT_BYTES = 4096;
  static constexpr std::int32_t MAX_PART_SOURCES = 32;
  static constexpr std::int32_t MAX_ASK_OPTIONS = 4;
  static constexpr std::int32_t MAX_ASK_OPTION_CHARS = 120;
  static constexpr std::int32_t MAX_COVER_HEADLINE_CHARS = 40;
  static constexpr std::int32_t MAX_COVER_DETAIL_CHARS = 60;
  // Bodies come from other devices and the runner: deeper nesting is refused when parsed, so
  // nothing that walks the tree recursively can run out of stack.
  static constexpr std::size_t MAX_JSON_DEPTH = 128;

  // What one reading gives.
  struct Read {
    NotePayload payload;
    Json preserved = Json::object();
    bool excludedContent = false;
  };

  // The state of one reading: never shared between readings.
  struct Exclusion {
    bool keepUnknown = false;
    Json setAside = Json::object();
    bool excluded = false;
  };

  static const NoteCodec& shared();

  // Throws IllegalStateError ("Check failed." for another kind or a parent, else the codec's
  // messages) or CharacterCodingError for bytes that are not UTF-8.
  NoteRecord decode(const space::SpaceRecordMetadata& metadata, platform::ByteView bytes) const;
  // Throws IllegalArgumentError "Note outside the record contract" or "Preserved field this
  // build reads".
  platform::Bytes encode(const NotePayload& payload, const Json& preserved) const;

  // The contract at exactly the payload's own version, and the size limits.
  bool valid(const NotePayload& payload) const;
  bool fitsSpace(const NotePayload& payload, bool family) const;
  bool validWhen(std::string_view value) const;
  bool validInstant(std::string_view value) const;
  bool uuid(std::string_view value) const;

  // For record codecs that nest a note body: reads one JSON value (already parsed within
  // MAX_JSON_DEPTH) as a body.
  Read readBody(Json element, bool keepUnknown) const;
  // A "sources" array cut and filtered as a note's sources are, and whether anything went.
  std::pair<Json, bool> trimSources(Json element) const;
  bool validSource(const NoteSource& source) const;
  bool validConnectorRecord(const std::optional<std::string>& toolkit, const std::optional<std::string>& id) const;

  // The record contract: `atLeast` lets the version exceed what the content needs;
  // `wakeBasisCount` is the stored body's count before trimming.
  bool meetsContract(const NotePayload& payload, bool atLeast, std::size_t wakeBasisCount) const;
  // The size limits.
  bool fits(const NotePayload& payload) const;

 private:
  NoteCodec() = default;
};

}  // namespace vorla::note
