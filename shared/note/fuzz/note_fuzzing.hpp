#pragma once
// The note record decoders driven by arbitrary bytes, shared by the libFuzzer targets
// (fuzz/*_fuzz.cpp, one per decoder) and by the unit tests, which replay the seed corpus
// (fuzz/corpus/<target>/) and mutations of it.
//
// Bodies come from other devices and the runner, so a decoder may refuse input only with its
// own failures (an illegal-state error with its message, or the platform's character-coding
// failure for bytes that are not UTF-8). What decodes without excluded content must be written
// again and read back equal.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/note/note_text_checks.hpp"
#include "shared/note/shared_change_codec.hpp"
#include "shared/note/suggested_update_codec.hpp"

namespace vorla::note::fuzzing {

enum class Target { NoteRecord, SharedChange, SuggestedUpdate, NoteEvent };
inline constexpr std::array<Target, 4> kAllTargets{Target::NoteRecord, Target::SharedChange, Target::SuggestedUpdate,
                                                   Target::NoteEvent};

// The seed folder of each target under fuzz/corpus.
inline const char* targetName(Target target) {
  switch (target) {
    case Target::NoteRecord: return "note_record";
    case Target::SharedChange: return "shared_change";
    case Target::SuggestedUpdate: return "suggested_update";
    case Target::NoteEvent: return "note_event";
  }
  return "?";
}

// A decoder failed in a way its format does not allow, or a round trip changed the value.
class UnexpectedOutcome : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {

inline space::SpaceRecordMetadata metadataOf(encryption::SpaceRecordKind kind) {
  space::SpaceRecordMetadata metadata;
  metadata.spaceId = "11111111-1111-4111-8111-111111111111";
  metadata.objectId = "22222222-2222-4222-8222-222222222222";
  metadata.kind = static_cast<std::int32_t>(kind);
  metadata.epoch = 1;
  metadata.revision = 1;
  // The writer every shared-change seed names.
  metadata.createdBy = "33333333-3333-4333-8333-333333333333";
  metadata.updatedBy = metadata.createdBy;
  return metadata;
}

inline void require(bool condition, const char* what) {
  if (!condition) throw UnexpectedOutcome(what);
}

// True when the input decoded.
inline bool run(Target target, platform::ByteView input) {
  switch (target) {
    case Target::NoteRecord: {
      const auto metadata = metadataOf(encryption::SpaceRecordKind::NOTE);
      NoteRecord record = NoteCodec::shared().decode(metadata, input);
      (void)platform::toText(record);
      (void)record.event();
      if (!record.excludedContent) {
        NoteRecord again = NoteCodec::shared().decode(metadata, NoteCodec::shared().encode(record.payload, record.preserved));
        require(again == record, "a note changed when written and read again");
      }
      return true;
    }
    case Target::SharedChange: {
      const auto metadata = metadataOf(encryption::SpaceRecordKind::SHARED_CHANGE);
      SharedChangeRecord record = SharedChangeCodec::shared().decode(metadata, input);
      SharedChangeRecord again = SharedChangeCodec::shared().decode(metadata, SharedChangeCodec::shared().encode(record.payload));
      require(again == record, "a shared change changed when written and read again");
      return true;
    }
    case Target::SuggestedUpdate: {
      const auto metadata = metadataOf(encryption::SpaceRecordKind::SUGGESTED_UPDATE);
      SuggestedUpdateRecord record = SuggestedUpdateCodec::shared().decode(metadata, input);
      (void)platform::toText(record);
      if (!record.excludedContent) {
        SuggestedUpdateRecord again =
            SuggestedUpdateCodec::shared().decode(metadata, SuggestedUpdateCodec::shared().encode(record.payload));
        require(again == record, "a suggested update changed when written and read again");
      }
      return true;
    }
    case Target::NoteEvent: {
      Json fields;
      try {
        fields = parseRecordBody(input, "not JSON");
      } catch (const platform::IllegalStateError&) {
        return false;
      }
      std::optional<NoteEvent> event = NoteEvent::of(fields);
      if (!event) return false;
      require(validWhen(event->start), "an event kept a start that is no time");
      require(!event->end || validEnd(event->start, *event->end), "an event kept an end before its start");
      require(!event->was || validWhen(event->was->start), "earlier times kept a start that is no time");
      (void)platform::toText(*event);
      return true;
    }
  }
  return false;
}

}  // namespace detail

// Runs one input; true when it decoded. Throws UnexpectedOutcome for anything the format does
// not allow.
inline bool runTarget(Target target, platform::ByteView input) {
  try {
    return detail::run(target, input);
  } catch (const UnexpectedOutcome&) {
    throw;
  } catch (const platform::IllegalStateError&) {
    return false;
  } catch (const platform::CharacterCodingError&) {
    return false;
  } catch (const std::exception& e) {
    throw UnexpectedOutcome(platform::shortTypeName(e) + ": " + e.what());
  }
}

}  // namespace vorla::note::fuzzing
