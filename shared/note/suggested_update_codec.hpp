#pragma once
// Suggested updates: proposals, written by another party into a member's personal space, to
// change one family note. This build reads them and writes each back once with its state
// changed; it never creates one.

#include <boost/describe.hpp>

#include <array>
#include <cstdint>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/core/values.hpp"
#include "shared/note/note_payload.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::note {

enum class SuggestedUpdateState { OPEN, DISMISSED, APPLIED };
BOOST_DESCRIBE_ENUM(SuggestedUpdateState, OPEN, DISMISSED, APPLIED)

struct SuggestedUpdatePayload {
  std::int32_t version = 1;
  std::string familySpaceId;
  std::string noteId;
  std::int64_t baseRevision = 0;
  std::string change;
  NotePayload preview;
  std::vector<NoteSource> sources;
  SuggestedUpdateState state = SuggestedUpdateState::OPEN;
  std::string createdAt;
  // The calendar event of the previewed note, carried as "event" inside "preview".
  std::optional<Json> previewEvent;

  // The event compared regardless of member order.
  bool operator==(const SuggestedUpdatePayload& other) const;
  // "SuggestedUpdatePayload(<note id>, <base revision>, OPEN)": no note content.
  std::string toText() const;
};

struct SuggestedUpdateRecord {
  std::string spaceId;
  std::string objectId;
  std::int64_t revision = 0;
  SuggestedUpdatePayload payload;
  // The record held content this build does not read: shown, never written back.
  bool excludedContent = false;

  bool operator==(const SuggestedUpdateRecord&) const = default;
  std::string toText() const;
};

struct SuggestedUpdates {
  std::optional<std::string> accountId;
  std::vector<SuggestedUpdateRecord> open;

  bool operator==(const SuggestedUpdates&) const = default;
};
BOOST_DESCRIBE_STRUCT(SuggestedUpdates, (), (accountId, open))

// How an applied suggestion reached the family note.
enum class SuggestionApplied { PREVIEW, SHARED_CHANGE };
BOOST_DESCRIBE_ENUM(SuggestionApplied, PREVIEW, SHARED_CHANGE)

class SuggestedUpdateCodec {
 public:
  static constexpr std::int64_t MAX_JSON_INTEGER = 9007199254740991;
  static constexpr std::array<std::string_view, 9> CONTRACT_KEYS{
      "version", "family_space_id", "note_id", "base_revision", "change", "preview", "sources", "state", "created_at"};

  static const SuggestedUpdateCodec& shared();

  // Throws IllegalArgumentError "Suggested update outside the record contract" unless the
  // payload is a fully valid version 1.
  platform::Bytes encode(const SuggestedUpdatePayload& payload) const;
  // Throws IllegalStateError with the codec's (or the note codec's) messages, or
  // CharacterCodingError.
  SuggestedUpdateRecord decode(const space::SpaceRecordMetadata& metadata, platform::ByteView bytes) const;
  bool valid(const SuggestedUpdatePayload& payload, bool tolerant) const;

 private:
  SuggestedUpdateCodec() = default;
};

}  // namespace vorla::note
