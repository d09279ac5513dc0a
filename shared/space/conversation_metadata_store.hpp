#pragma once
// A conversation's labels (title, pin time, linked notes) in one space: read from the labels
// record and changed by conditional writes. Each change reads the current record and its
// revision, applies one change and writes the result expecting that revision, keeping the
// stored keys this build does not know; a record that holds what this build does not read is
// never renamed or pinned over. No state and no lock: of two overlapping changes the second
// fails at the writer, so none is lost silently.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/space/conversation_metadata.hpp"
#include "shared/space/read_labels.hpp"
#include "shared/space/revised_labels.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

class ConversationMetadataStore {
 public:
  // Blocks; the personal space of the account.
  using PersonalSpaceId = std::function<std::string(const std::string& accountId)>;
  // The change an update applies, given the current labels and whether the space is the
  // account's personal one; none writes nothing.
  using Transform = std::function<std::optional<ConversationMetadata>(const ConversationMetadata&, bool isPersonal)>;

  static constexpr std::size_t MAX_TITLE_BYTES = 4'096;
  static constexpr std::size_t MAX_NOTE_IDS = 256;
  static constexpr std::size_t READ_BATCH = 100;

  ConversationMetadataStore(std::shared_ptr<SpaceRecordReader> reader, std::shared_ptr<SpaceRecordWriter> writer,
                            std::shared_ptr<encryption::ICryptoBox> crypto, PersonalSpaceId personalSpaceId);

  // Each blocks. Account, space and conversation ids are canonical; a space or conversation id
  // that is not fails with "Failed requirement." (or canonicalUuid's own failure).

  // The labels, or the default labels of the conversation when it has no record.
  ConversationMetadata read(const std::string& accountId, const std::string& spaceId,
                            const std::string& conversationId);
  // The labels of those conversations that have a record, read 100 at a time.
  std::map<std::string, RevisedLabels> readAll(const std::string& accountId, const std::string& spaceId,
                                               const std::vector<std::string>& conversationIds);
  // A title of at most 4,096 UTF-8 bytes ("Failed requirement." before anything else); the
  // empty title clears it.
  void rename(const std::string& accountId, const std::string& spaceId, const std::string& conversationId,
              const std::string& title);
  // pinnedAtMs in 1 … 2^53 − 1, or none to unpin ("Failed requirement." before anything else).
  void pin(const std::string& accountId, const std::string& spaceId, const std::string& conversationId,
           std::optional<std::int64_t> pinnedAtMs);
  // Appends the ids not linked yet (personal space only; elsewhere the stored ids are dropped).
  // Every id must already be canonical: canonicalUuid's failure for a text that is no id,
  // "Failed requirement." for one in another form.
  void linkNotes(const std::string& accountId, const std::string& spaceId, const std::string& conversationId,
                 const std::vector<std::string>& noteIds);

  // The labels of one decrypted record. "Check failed." for another kind, "Required value was
  // null." without a parent; malformed UTF-8 is CharacterCodingError; anything that does not
  // decode "Conversation metadata could not be decoded" (no cause: a parser's message may
  // quote the plaintext); "Check failed." for a version below 2, labels of another
  // conversation than the parent, or a pin time outside 1 … 2^53 − 1.
  static ReadLabels readLabels(const SpaceRecordMetadata& record, const platform::Bytes& plaintext);

  // The object id of a conversation's labels record in a space.
  static std::string labelsObjectId(encryption::ICryptoBox& crypto, const std::string& conversationId,
                                    const std::string& spaceId);

 private:
  struct Current {
    SpaceRecordMetadata record;
    ReadLabels read;
  };

  std::optional<Current> current(const std::string& accountId, const std::string& spaceId,
                                 const std::string& conversationId);
  void update(const std::string& accountId, const std::string& spaceId, const std::string& conversationId,
              bool failOnUnread, const Transform& transform);

  std::shared_ptr<SpaceRecordReader> reader_;
  std::shared_ptr<SpaceRecordWriter> writer_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  PersonalSpaceId personalSpaceId_;
};

}  // namespace vorla::space
