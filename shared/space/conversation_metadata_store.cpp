/*
 * Reads, checks and rewrites the labels record a conversation has in a space. Its object id is
 * derived from the conversation and the space, so it is found without a search. Reads pass through
 * readLabels, which enforces the rules and notes whether the record holds more than could be
 * written back. rename, pin and linkNotes each hand a transform to update, which reads the current
 * labels, applies it and puts the result with the revision it read. A missing record counts as
 * default labels at revision 0.
 */
#include "shared/space/conversation_metadata_store.hpp"

#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/text/utf16.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/derived_ids.hpp"
#include "shared/space/labels_json.hpp"
#include "shared/space/space_checks.hpp"

namespace vorla::space {

namespace {

constexpr std::string_view kUndecodable = "Conversation metadata could not be decoded";
constexpr std::string_view kHoldsUnread = "Conversation labels hold content this build does not read";

// The id as it is when canonicalUuid accepts it and leaves it unchanged.
bool isCanonicalAsIs(const std::string& id) {
  // A malformed id makes canonicalUuid throw. Here that is just a no, so one bad note id does not
  // make the whole record unreadable.
  try {
    return model::canonicalUuid(id) == id;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

// Drops malformed and repeated ids and keeps the first occurrence in order: a, b, a becomes a, b.
// The result equals the input exactly when nothing was dropped, which readLabels uses as its test.
std::vector<std::string> cleanNoteIds(const std::vector<std::string>& ids) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    // Tested before adding, so a list of exactly MAX_NOTE_IDS good ids stays whole and one more
    // entry makes the result differ.
    if (kept.size() == ConversationMetadataStore::MAX_NOTE_IDS) break;
    if (isCanonicalAsIs(id) && seen.insert(id).second) kept.push_back(id);
  }
  return kept;
}

ConversationMetadata defaultLabels(const std::string& conversationId) {
  return ConversationMetadata{.conversationId = conversationId};
}

}  // namespace

ConversationMetadataStore::ConversationMetadataStore(std::shared_ptr<SpaceRecordReader> reader,
                                                     std::shared_ptr<SpaceRecordWriter> writer,
                                                     std::shared_ptr<encryption::ICryptoBox> crypto,
                                                     PersonalSpaceId personalSpaceId)
    : reader_(std::move(reader)),
      writer_(std::move(writer)),
      crypto_(std::move(crypto)),
      personalSpaceId_(std::move(personalSpaceId)) {}

// Readers, the writer and the conversation listing must derive the id through this one function to
// meet at the same record. The space is part of it, so labels in two spaces have separate ids.
std::string ConversationMetadataStore::labelsObjectId(encryption::ICryptoBox& crypto, const std::string& conversationId,
                                                      const std::string& spaceId) {
  return derivedObjectId(crypto, encryption::labels::kConversationMetadata, conversationId, spaceId, 0);
}

// Throws when a rule is broken, but content it merely cannot keep is reported through holdsUnread,
// so such labels can still be shown.
ReadLabels ConversationMetadataStore::readLabels(const SpaceRecordMetadata& record, const platform::Bytes& plaintext) {
  check(record.kind == encryption::wireValue(SpaceRecordKind::CONVERSATION_METADATA));
  if (!record.parentId) throw platform::IllegalStateError("Required value was null.");
  const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  // Stands outside the try block, so bad encoding keeps its own error type instead of becoming the
  // general decoding message.
  if (!platform::isValidUtf8(text)) throw platform::CharacterCodingError("Input is not valid UTF-8");
  ReadLabels read;
  try {
    // The parsed JSON is returned beside the labels because update copies from it the keys that
    // have no field here.
    read.stored = model::codec::parseJsonText(text);
    if (!read.stored.is_object()) throw platform::IllegalArgumentError("Element is not a JsonObject");
    read.labels = LABELS_JSON.decodeFromJson<ConversationMetadata>(read.stored);
  } catch (const platform::JsonError&) {
    throw platform::IllegalStateError(std::string(kUndecodable));
  } catch (const std::invalid_argument&) {
    throw platform::IllegalStateError(std::string(kUndecodable));
  }
  // An older version is refused, while a newer one is read as far as possible and marked as unread
  // below.
  check(read.labels.version >= kConversationFormatVersion);
  check(read.labels.conversationId == *record.parentId);
  // No pin is fine; a stored pin of 0 or a negative one fails the record.
  check(!read.labels.pinnedAtMs || (*read.labels.pinnedAtMs >= 1 && *read.labels.pinnedAtMs <= kMaxSafeInteger));
  std::vector<std::string> cleaned = cleanNoteIds(read.labels.noteIds);
  // Writing such a record back would lose the newer content or the dropped ids, so update refuses
  // to touch it. The comparison must precede the move of the cleaned list.
  read.holdsUnread = read.labels.version > kConversationFormatVersion || cleaned != read.labels.noteIds;
  read.labels.noteIds = std::move(cleaned);
  return read;
}

std::optional<ConversationMetadataStore::Current> ConversationMetadataStore::current(
    const std::string& accountId, const std::string& spaceId, const std::string& conversationId) {
  const std::string objectId = labelsObjectId(*crypto_, conversationId, spaceId);
  return reader_->readCurrent(accountId, spaceId, objectId,
                              [&](const SpaceRecordMetadata& record, const platform::Bytes& plaintext) {
                                // Ties the record to the conversation asked for; readLabels then
                                // ties the content to the record's parent.
                                check(record.parentId == conversationId);
                                return Current{record, readLabels(record, plaintext)};
                              });
}

// A caller cannot tell a missing record from default labels here; readAll leaves such
// conversations out of its map.
ConversationMetadata ConversationMetadataStore::read(const std::string& accountId, const std::string& spaceId,
                                                     const std::string& conversationId) {
  std::optional<Current> found = current(accountId, spaceId, conversationId);
  return found ? std::move(found->read.labels) : defaultLabels(conversationId);
}

std::map<std::string, RevisedLabels> ConversationMetadataStore::readAll(
    const std::string& accountId, const std::string& spaceId, const std::vector<std::string>& conversationIds) {
  std::unordered_map<std::string, std::string> conversationOf;
  std::vector<std::string> objectIds;
  for (const auto& conversationId : conversationIds) {
    std::string objectId = labelsObjectId(*crypto_, conversationId, spaceId);
    // A conversation given twice derives the same object id, so the second insertion fails and it
    // is read once.
    if (conversationOf.emplace(objectId, conversationId).second) objectIds.push_back(std::move(objectId));
  }
  std::map<std::string, RevisedLabels> out;
  for (std::size_t from = 0; from < objectIds.size(); from += READ_BATCH) {
    const std::vector<std::string> batch(
        objectIds.begin() + static_cast<std::ptrdiff_t>(from),
        objectIds.begin() + static_cast<std::ptrdiff_t>(std::min(objectIds.size(), from + READ_BATCH)));
    auto found = reader_->readByIds(accountId, spaceId, SpaceRecordKind::CONVERSATION_METADATA, batch, std::nullopt,
                                    [&](const SpaceRecordMetadata& record, const platform::Bytes& plaintext) {
                                      check(record.parentId == conversationOf.at(record.objectId));
                                      return RevisedLabels{readLabels(record, plaintext).labels, record.revision};
                                    });
    for (auto& labels : found) {
      std::string conversationId = labels.labels.conversationId;
      out.insert_or_assign(std::move(conversationId), std::move(labels));
    }
  }
  return out;
}

// One read, change and write cycle. The transform gets the current or default labels and whether
// this is the personal space; nullopt from it means there is nothing to write.
void ConversationMetadataStore::update(const std::string& accountId, const std::string& spaceId,
                                       const std::string& conversationId, bool failOnUnread,
                                       const Transform& transform) {
  const bool isPersonal = personalSpaceId_(accountId) == spaceId;
  std::optional<Current> cur = current(accountId, spaceId, conversationId);
  // rename and pin report the obstacle to the caller, while linkNotes gives up silently and leaves
  // the record as it is.
  if (cur && cur->read.holdsUnread) {
    if (failOnUnread) throw platform::IllegalStateError(std::string(kHoldsUnread));
    return;
  }
  const ConversationMetadata base = cur ? cur->read.labels : defaultLabels(conversationId);
  std::optional<ConversationMetadata> next = transform(base, isPersonal);
  if (!next) return;
  // Note links live only in the personal space.
  if (!isPersonal) next->noteIds.clear();

  platform::OrderedJson content = LABELS_JSON.encodeToJson(*next);
  // Carries over stored keys that are not labels, so the rewrite does not lose them. Without the
  // isLabelKey test the stored title would overwrite the new one.
  if (cur) {
    for (auto it = cur->read.stored.begin(); it != cur->read.stored.end(); ++it) {
      if (!isLabelKey(it.key())) content[it.key()] = it.value();
    }
  }
  const std::string text = model::codec::writeJsonText(content);
  platform::Bytes plaintext(text.begin(), text.end());
  const SpaceRecordAddress address{spaceId, labelsObjectId(*crypto_, conversationId, spaceId),
                                   SpaceRecordKind::CONVERSATION_METADATA, conversationId};
  // The revision passed is the one the labels were read at, or 0 when there was no record, so the
  // write refers to the state the transform saw.
  writer_->put(accountId, address, cur ? cur->record.revision : 0, plaintext);
}

void ConversationMetadataStore::rename(const std::string& accountId, const std::string& spaceId,
                                       const std::string& conversationId, const std::string& title) {
  // Counts bytes, not characters: in UTF-8 an é takes two. An empty title passes and removes the
  // current one.
  if (title.size() > MAX_TITLE_BYTES) throw platform::IllegalArgumentError();
  update(accountId, spaceId, conversationId, true, [&](const ConversationMetadata& base, bool) {
    ConversationMetadata next = base;
    next.title = title;
    return std::optional(std::move(next));
  });
}

void ConversationMetadataStore::pin(const std::string& accountId, const std::string& spaceId,
                                    const std::string& conversationId, std::optional<std::int64_t> pinnedAtMs) {
  // The same range that readLabels demands, so a pin written here can be read again. nullopt
  // removes the pin.
  if (pinnedAtMs && (*pinnedAtMs < 1 || *pinnedAtMs > kMaxSafeInteger)) throw platform::IllegalArgumentError();
  update(accountId, spaceId, conversationId, true, [&](const ConversationMetadata& base, bool) {
    ConversationMetadata next = base;
    next.pinnedAtMs = pinnedAtMs;
    return std::optional(std::move(next));
  });
}

// Only adds links: stored ids stay in front and new ones follow in the order given.
void ConversationMetadataStore::linkNotes(const std::string& accountId, const std::string& spaceId,
                                          const std::string& conversationId, const std::vector<std::string>& noteIds) {
  for (const auto& id : noteIds) {
    // A malformed id makes canonicalUuid throw; the comparison catches a valid id in another
    // spelling.
    if (model::canonicalUuid(id) != id) throw platform::IllegalArgumentError();
  }
  update(accountId, spaceId, conversationId, false,
         [&](const ConversationMetadata& base, bool isPersonal) -> std::optional<ConversationMetadata> {
           // The given ids are ignored here. Returning the labels unchanged still causes a write,
           // in which update clears leftover note links; without leftovers nothing is written.
           if (!isPersonal) {
             if (base.noteIds.empty()) return std::nullopt;
             return base;
           }
           std::vector<std::string> merged = base.noteIds;
           std::unordered_set<std::string> seen(merged.begin(), merged.end());
           bool added = false;
           // seen starts with the stored ids, so stored a, b and given c, b, c become a, b, c.
           for (const auto& id : noteIds) {
             if (seen.insert(id).second) {
               merged.push_back(id);
               added = true;
             }
           }
           if (!added) return std::nullopt;
           // Counts distinct ids after the merge and refuses the whole call. A longer list, once
           // stored, would be cut on reading and marked as unread, which blocks further updates.
           if (merged.size() > MAX_NOTE_IDS) throw platform::IllegalArgumentError();
           ConversationMetadata next = base;
           next.noteIds = std::move(merged);
           return next;
         });
}

}  // namespace vorla::space
