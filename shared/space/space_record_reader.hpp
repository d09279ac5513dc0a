#pragma once
// The one way the shared core reads space records: listings of plain metadata, conversation
// revisions, a batched read by object id, the current revision of one record, and a
// conversation opened for the caller's block. Every reply of the backend is checked for what
// can be checked (canonical ids, the asked space, kind and parent, order, cursors, envelopes
// that cover a batch exactly); every record handed out was decrypted under its space key and
// its signature verified against the recipient lists. The signed-in account must stay the
// operation's account around every round trip and decryption ("Check failed." otherwise).
//
// Keys, plaintexts and payloads are wiped through the crypto box as soon as they have served,
// on every path. The only state shared between calls is a cache of sealed envelopes (never an
// opened key), bounded at 64 entries and cleared wholesale when full.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/record_lists.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/space/conversation_open.hpp"
#include "shared/space/device_space_keys.hpp"
#include "shared/space/opened_conversation.hpp"
#include "shared/space/own_writes.hpp"
#include "shared/space/record_signature_checks.hpp"
#include "shared/space/space_record_backend.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

// The key of the reader's envelope cache: the account and device key are part of it, so an
// entry of another account or device never matches.
struct EnvelopeKey {
  std::string accountId;
  std::string spaceId;
  std::int64_t epoch = 0;
  std::string deviceKeyId;

  bool operator==(const EnvelopeKey&) const = default;
  auto operator<=>(const EnvelopeKey&) const = default;
};
BOOST_DESCRIBE_STRUCT(EnvelopeKey, (), (accountId, spaceId, epoch, deviceKeyId))

class SpaceRecordReader {
 public:
  // Told, on the reading task and in record order, about each record a batched read left out.
  using OnSkipped = std::function<void(const SkippedRecordException&)>;
  // The caller's decoding of one record; the payload is wiped when it returns, so it copies
  // what it keeps. A failure counts as a failure to read that record.
  using Decode = std::function<void(const SpaceRecordMetadata&, const platform::Bytes&)>;
  using PrivateObjectId = std::function<std::string(const std::string& accountId)>;
  using Block = std::function<void(OpenedConversation&)>;

  static constexpr std::int32_t PAGE_LIMIT = 100;
  static constexpr std::size_t ENVELOPE_CACHE_LIMIT = 64;

  SpaceRecordReader(std::shared_ptr<ISpaceRecordBackend> backend, std::shared_ptr<family::IFamilyDeviceAccess> devices,
                    std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<encryption::IRecordLists> lists,
                    OnSkipped onSkipped, CurrentAccountQuery currentAccount);

  // Each blocks. One checked page of the top-level records of kind in the space after the
  // cursor; of the records of kind under parentId; of the space's conversation revisions.
  SpaceRecordDirectory listIds(const std::string& accountId, const std::string& spaceId, SpaceRecordKind kind,
                               const std::optional<std::string>& after);
  SpaceRecordDirectory listChildIds(const std::string& accountId, const std::string& spaceId, SpaceRecordKind kind,
                                    const std::string& parentId, const std::optional<std::string>& after);
  ConversationRevisionPage listConversationRevisions(const std::string& accountId, const std::string& spaceId,
                                                     const std::optional<std::string>& after);
  // Blocks. Every conversation of the space with its revisions, over at most 20 pages (a state
  // failure "Too many conversations to watch" before a 21st); a later entry for an id wins.
  platform::OrderedMap<std::string, ConversationRevisions> conversationRevisions(const std::string& accountId,
                                                                                 const std::string& spaceId);

  // Blocks. decode's values for the records of objectIds (1 to 100 distinct canonical ids)
  // that exist and could be read, in the order of objectIds; the others were reported through
  // onSkipped. A batch that breaks its rules fails the whole call.
  template <class Fn>
  auto readByIds(const std::string& accountId, const std::string& spaceId, SpaceRecordKind kind,
                 const std::vector<std::string>& objectIds, std::optional<encryption::RecordAuthor> author, Fn&& decode)
      -> std::vector<std::invoke_result_t<Fn, const SpaceRecordMetadata&, const platform::Bytes&>> {
    using R = std::invoke_result_t<Fn, const SpaceRecordMetadata&, const platform::Bytes&>;
    std::vector<R> values;
    readByIdsErased(accountId, spaceId, kind, objectIds, author,
                    [&](const SpaceRecordMetadata& m, const platform::Bytes& p) { values.push_back(decode(m, p)); });
    return values;
  }
  // decode runs once per record that could be read, in order; its calls for a pass whose
  // batch then fails the call have already happened.
  void readByIdsErased(const std::string& accountId, const std::string& spaceId, SpaceRecordKind kind,
                       const std::vector<std::string>& objectIds, std::optional<encryption::RecordAuthor> author,
                       const Decode& decode);

  // Blocks. decode's value for the current revision of the record, or none when the backend
  // has no such record. A record that cannot be opened, decrypted, verified or decoded raises.
  template <class Fn>
  auto readCurrent(const std::string& accountId, const std::string& spaceId, const std::string& objectId, Fn&& decode)
      -> std::optional<std::invoke_result_t<Fn, const SpaceRecordMetadata&, const platform::Bytes&>> {
    using R = std::invoke_result_t<Fn, const SpaceRecordMetadata&, const platform::Bytes&>;
    std::optional<R> value;
    readCurrentErased(accountId, spaceId, objectId,
                      [&](const SpaceRecordMetadata& m, const platform::Bytes& p) { value.emplace(decode(m, p)); });
    return value;
  }
  // Returns whether the backend had the record (decode then ran).
  bool readCurrentErased(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                         const Decode& decode);

  // Blocks. Opens the conversation for the signed-in account and runs block with it; the
  // opened keys are wiped whether block returns or raises. Nobody signed in:
  // IllegalArgumentError "Required value was null.".
  template <class Fn>
  auto openConversation(const std::string& conversationId, const PrivateObjectId& privateObjectId, Fn&& block)
      -> std::invoke_result_t<Fn, OpenedConversation&> {
    using R = std::invoke_result_t<Fn, OpenedConversation&>;
    if constexpr (std::is_void_v<R>) {
      openConversationErased(conversationId, privateObjectId, [&](OpenedConversation& opened) { block(opened); });
    } else {
      std::optional<R> result;
      openConversationErased(conversationId, privateObjectId,
                             [&](OpenedConversation& opened) { result.emplace(block(opened)); });
      return std::move(*result);
    }
  }
  void openConversationErased(const std::string& conversationId, const PrivateObjectId& privateObjectId,
                              const Block& block);

  // The number of sealed envelopes cached now (for tests and diagnostics).
  std::size_t cachedEnvelopes();

  // The signature checks the reader verifies every record with; a caller verifies the Accept
  // of a shared reply with the same lists.
  const RecordSignatureChecks& signatureChecks() const { return signatures_; }

 private:
  using Payload = std::function<void(const platform::Bytes&)>;

  // A record on its way through decryption, with the context built from its metadata and
  // the fetch mark read right after it arrived.
  struct FetchedRecord {
    const EncryptedSpaceRecord& record;
    SpaceRecordContext context;
    std::int64_t fetchMark;
  };
  struct FetchedBatch {
    const SpaceRecordBatch& batch;
    std::int64_t fetchMark;
  };

  void checkAccount(const std::string& accountId) const;
  SpaceRecordDirectory listPage(const std::string& accountId, const std::string& spaceId, SpaceRecordKind kind,
                                const std::optional<std::string>& parentId, const std::optional<std::string>& after);

  void decryptBatch(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                    const FetchedBatch& fetched, std::optional<encryption::RecordAuthor> author, const Decode& decode);
  void decrypt(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
               const FetchedRecord& fetched, const Payload& decode);
  platform::Bytes openKey(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                          const SpaceRecordContext& context);
  void decryptWithKey(const std::string& accountId, const FetchedRecord& fetched, const platform::Bytes& key,
                      std::optional<encryption::RecordAuthor> author, const Payload& decode);

  std::shared_ptr<ISpaceRecordBackend> backend_;
  std::shared_ptr<family::IFamilyDeviceAccess> devices_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<encryption::IRecordLists> lists_;
  OnSkipped onSkipped_;
  CurrentAccountQuery currentAccount_;
  RecordSignatureChecks signatures_;
  DeviceSpaceKeys deviceKeys_;
  platform::Mutex envelopeLock_;
  std::map<EnvelopeKey, DeviceSpaceEnvelope> envelopes_;
};

}  // namespace vorla::space
