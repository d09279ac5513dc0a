#pragma once
// One conversation opened for reading: the checked open reply's root, messages and private
// record; message and private records fetched by id in checked batches; and the decryption
// and signature check of any record fetched through it. Space keys are opened once per
// (space, epoch) from the envelopes the replies carried and wiped when the caller's block
// ends. Every backend call, envelope opening and decryption re-reads the signed-in account,
// which must still be the reading account.
//
// Not synchronised: the object lives inside its block's task, which calls its operations one
// after another; an account switch while an operation waits is detected, not prevented.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/record_lists.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/space/conversation_open.hpp"
#include "shared/space/device_space_keys.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/record_signature_checks.hpp"
#include "shared/space/space_record_backend.hpp"

namespace vorla::space {

class OpenedConversation {
 public:
  // What the record reader reads with.
  struct Reading {
    std::shared_ptr<ISpaceRecordBackend> backend;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<encryption::IRecordLists> lists;
    CurrentAccountQuery currentAccount;
  };

  using Block = std::function<void(OpenedConversation&)>;
  using Decode = std::function<void(const SpaceRecordMetadata&, const platform::Bytes&)>;

  // Builds the object from a reply that passed checkOpenResponse, inside the served read that
  // lent identity: accepts the reply's envelopes for the records it carried (without exact
  // cover), enters those records with fetchMark, runs block and wipes the opened keys on every
  // way out.
  static void openErased(const ConversationOpenResponse& reply, const std::string& privateObjectId,
                         const family::FamilyDeviceIdentity& identity, std::int64_t fetchMark, Reading reading,
                         const Block& block);
  template <class Fn>
  static auto open(const ConversationOpenResponse& reply, const std::string& privateObjectId,
                   const family::FamilyDeviceIdentity& identity, std::int64_t fetchMark, Reading reading, Fn&& block)
      -> std::invoke_result_t<Fn, OpenedConversation&> {
    using R = std::invoke_result_t<Fn, OpenedConversation&>;
    if constexpr (std::is_void_v<R>) {
      openErased(reply, privateObjectId, identity, fetchMark, std::move(reading),
                 [&](OpenedConversation& opened) { block(opened); });
    } else {
      std::optional<R> result;
      openErased(reply, privateObjectId, identity, fetchMark, std::move(reading),
                 [&](OpenedConversation& opened) { result.emplace(block(opened)); });
      return std::move(*result);
    }
  }

  OpenedConversation(const ConversationOpenResponse& reply, std::string privateObjectId,
                     const family::FamilyDeviceIdentity& identity, Reading reading);
  ~OpenedConversation();
  OpenedConversation(const OpenedConversation&) = delete;
  OpenedConversation& operator=(const OpenedConversation&) = delete;

  const ConversationHistoryAccess& access() const { return access_; }
  const EncryptedSpaceRecord& root() const { return root_; }
  // None when the reply was truncated.
  const std::optional<std::vector<EncryptedSpaceRecord>>& messages() const { return messages_; }
  const std::optional<EncryptedSpaceRecord>& privateRecord() const { return privateRecord_; }
  bool privateOmitted() const { return privateOmitted_; }

  // Blocks. The message records of ids (1 to 100 distinct canonical ids, else "Failed
  // requirement." with nothing sent), in the order of ids, or none when one has no record.
  std::optional<std::vector<EncryptedSpaceRecord>> messagesByIds(const std::vector<std::string>& ids);
  // Blocks. The omitted private record fetched by id, or none. IllegalStateError "Check
  // failed." when the reply was not truncated in that way or the record is not the account's.
  std::optional<EncryptedSpaceRecord> privateById();

  // Blocks. decode's result for the record's metadata and verified payload; the payload and
  // the plaintext are wiped when decode returns or anything after the decryption fails.
  void decryptErased(const EncryptedSpaceRecord& record, const Decode& decode);
  template <class Fn>
  auto decrypt(const EncryptedSpaceRecord& record, Fn&& decode)
      -> std::invoke_result_t<Fn, const SpaceRecordMetadata&, const platform::Bytes&> {
    using R = std::invoke_result_t<Fn, const SpaceRecordMetadata&, const platform::Bytes&>;
    if constexpr (std::is_void_v<R>) {
      decryptErased(record, [&](const SpaceRecordMetadata& m, const platform::Bytes& p) { decode(m, p); });
    } else {
      std::optional<R> result;
      decryptErased(record, [&](const SpaceRecordMetadata& m, const platform::Bytes& p) { result.emplace(decode(m, p)); });
      return std::move(*result);
    }
  }

  // The fetch mark of a record fetched through this object (compared by value); otherwise
  // IllegalStateError "Required value was null.".
  std::int64_t fetchedAt(const EncryptedSpaceRecord& record) const;

  // The steps below are the opening's and this object's own; they are public for the record
  // reader and for tests.

  // Blocks. A checked "records_by_ids" batch; its records are entered with the mark read
  // right after it arrived.
  SpaceRecordBatch batch(const std::string& spaceId, SpaceRecordKind kind, const std::vector<std::string>& objectIds);
  // Blocks. The key of (spaceId, epoch), opened on first use.
  const platform::Bytes& key(const std::string& spaceId, std::int64_t epoch);
  void acceptEnvelopes(const std::vector<DeviceSpaceEnvelope>& envelopes,
                       const std::vector<EncryptedSpaceRecord>& records, bool exactCover);
  // Wipes and forgets the opened keys; envelopes and fetch marks stay.
  void wipeKeys() noexcept;
  std::size_t openedKeyCount() const { return keyByEpoch_.size(); }

  static bool matchesPrivateRecord(const EncryptedSpaceRecord& record, const ConversationHistoryAccess& access,
                                   const std::string& privateObjectId);

 private:
  using Epoch = std::pair<std::string, std::int64_t>;
  struct EpochHash {
    std::size_t operator()(const Epoch& epoch) const noexcept;
  };
  struct RecordHash {
    std::size_t operator()(const EncryptedSpaceRecord& record) const noexcept;
  };

  void checkAccount() const;
  void enter(const std::vector<EncryptedSpaceRecord>& records, std::int64_t mark);

  ConversationHistoryAccess access_;
  EncryptedSpaceRecord root_;
  std::string privateObjectId_;
  std::optional<std::vector<EncryptedSpaceRecord>> messages_;
  std::optional<EncryptedSpaceRecord> privateRecord_;
  bool privateOmitted_;
  Reading reading_;
  const family::FamilyDeviceIdentity& identity_;
  RecordSignatureChecks signatures_;
  std::unordered_map<EncryptedSpaceRecord, std::int64_t, RecordHash> fetchMarks_;
  std::unordered_map<Epoch, DeviceSpaceEnvelope, EpochHash> envelopeByEpoch_;
  std::unordered_map<Epoch, platform::Bytes, EpochHash> keyByEpoch_;
};

}  // namespace vorla::space
