// A batched read of 100 notes under one epoch through the record reader (every reply check,
// the envelope opening, the decryptions, the signature checks against the account list and the
// wiping), against the same opening, decryptions and signature checks made with the crypto box
// directly: the floor of any reader of these records. The backend answers from memory, so the
// ratio is the reader's own cost.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_record_reader.hpp"
#include "testing/space/space_record_factory.hpp"

namespace vorla::space::space_record_reader_bench_test {
namespace {

using platform::Bytes;

constexpr const char* kAccount = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kPersonal = "bbbbbbbb-0000-4000-8000-000000000001";
constexpr const char* kFamily = "cccccccc-0000-4000-8000-000000000001";
constexpr const char* kKeyId = "dddddddd-0000-4000-8000-000000000001";
constexpr int kNotes = 100;

std::string noteId(int n) { return fmt::format("a5000000-0000-4000-8000-{:012x}", n); }

// The batch, always the same, as the backend would answer it.
class MemoryBackend final : public ISpaceRecordBackend {
 public:
  explicit MemoryBackend(SpaceRecordBatch batch) : batch_(std::move(batch)) {}
  ConversationOpenResponse conversationOpen(const std::string&, const std::string&,
                                            const std::optional<std::vector<std::string>>&,
                                            const std::optional<std::string>&) override {
    // Just recordsByIds holds data in this backend; the other calls answer empty or absent.
    return {};
  }
  ConversationRevisionPage conversationRevisions(const std::string&, const std::string&,
                                                 const std::optional<std::string>&, std::int32_t) override {
    return {};
  }
  SpaceRecordDirectory directory(const std::string&, const SpaceRecordDirectoryQuery&) override { return {}; }
  std::optional<DeviceSpaceEnvelope> envelope(const std::string&, const std::string&, std::int64_t) override {
    return std::nullopt;
  }
  std::optional<EncryptedSpaceRecord> record(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  SpaceRecordBatch recordsByIds(const std::string&, const std::string&, SpaceRecordKind,
                                const std::vector<std::string>&) override {
    // The ids asked for are ignored, so the benchmark must request the very notes the batch holds.
    // The whole batch is copied on each call.
    return batch_;
  }

 private:
  SpaceRecordBatch batch_;
};

// The reading account's verified list, answered from memory.
class MemoryLists final : public encryption::IRecordLists {
 public:
  explicit MemoryLists(encryption::VerifiedAccount account) : account_(std::move(account)) {}
  std::optional<encryption::AccountState> departedStateAt(const std::string&, const encryption::ListBytes&,
                                                          const encryption::Head&) override {
    return std::nullopt;
  }
  std::optional<encryption::Head> ownHead(const std::string&) override { return account_.head; }
  std::int64_t recordFetchMark() const override { return 1; }
  encryption::RecordReader recordReader(const std::string&) override {
    return encryption::RecordReader{encryption::ListBytes(model::uuidToBytes(kFamily)), {account_.listId}};
  }
  std::optional<encryption::ListState> stateAt(const std::string&, encryption::ListKind,
                                               const encryption::ListBytes& list, const encryption::Head& head,
                                               std::int64_t) override {
    // Knows one list at one head. For another list or head it answers absent, so a record signed
    // against that head would have no state to be checked with.
    if (list == account_.listId && head == account_.head) return account_.state;
    return std::nullopt;
  }

 private:
  encryption::VerifiedAccount account_;
};

// Lends the test device's identity for the length of a callback. All four ways in end in lend and
// ignore their first argument, as there is one device.
class LendingDevice final : public family::IFamilyDeviceAccess {
 public:
  explicit LendingDevice(localservices::TestDevice device) : device_(std::move(device)) {}
  void withDeviceErased(const std::string&, const Block& block) override { lend(block); }
  void withDeviceLeavingErased(const std::string&, const Block& block) override { lend(block); }
  void withFreshDeviceErased(const std::string&, const Block& block) override { lend(block); }
  void withServedReadErased(const std::string&, const Read& read, const Block& block) override {
    // read runs first, so if it throws nothing is lent. The check then runs inside the loan but
    // ahead of block, which a throw from it would keep from running.
    const family::ServingDevice served = read();
    lend([&](const family::FamilyDeviceIdentity& identity) {
      served.requireServes(identity);
      block(identity);
    });
  }

 private:
  void lend(const Block& block) {
    // Each loan gets an identity object of its own, so device_ remains for the next pass whatever
    // happens to the lent one.
    family::FamilyDeviceIdentity identity = device_.identity();
    family::lendIdentity(identity, block);
  }
  localservices::TestDevice device_;
};

// The input of both benchmarks, so that they open the same ciphertexts. Members are initialized in
// declaration order and build on each other: the comma expression runs initialize() before the
// factory receives crypto, and the factory then makes the account list from device. Moving that
// call into the constructor's body would put it after the list is made.
struct Notes {
  Notes()
      : crypto(std::make_shared<encryption::LibsodiumCryptoBox>()),
        factory((crypto->initialize(), crypto)),
        device(localservices::SpaceRecordFactory::device(kAccount, kPersonal, kKeyId, 7)),
        account(factory.accountList(device)) {
    // Signs against account.head, the one head for which MemoryLists gives a state.
    const localservices::TestSigner signer = factory.deviceSigner(device, account.head);
    for (int n = 1; n <= kNotes; ++n) {
      ids.push_back(noteId(n));
      // Note n is 512 bytes of value n; with n at most 100, the cast to one byte loses nothing.
      batch.records.push_back(factory.seal(
          SpaceRecordMetadata{kPersonal, noteId(n), encryption::wireValue(SpaceRecordKind::NOTE), std::nullopt, 1, 1,
                              kAccount, kAccount},
          Bytes(512, static_cast<std::uint8_t>(n)), signer));
    }
    // One envelope is enough, because all the notes are sealed under the same epoch.
    batch.envelopes.push_back(factory.envelope(device, kPersonal, 1));
    // The public key is looked up in the account list by key id, and value() throws if the list
    // lacks that device.
    const encryption::ListBytes signing =
        account.state.device(encryption::ListBytes(model::uuidToBytes(kKeyId))).value().ed25519;
    devicePublicKey = signing.toByteArray();
  }

  std::shared_ptr<encryption::ICryptoBox> crypto;
  localservices::SpaceRecordFactory factory;
  localservices::TestDevice device;
  encryption::VerifiedAccount account;
  SpaceRecordBatch batch;
  std::vector<std::string> ids;
  Bytes devicePublicKey;
};

// Built on the first call and then shared. Both benchmarks call this before their loop, so sealing
// the notes is not timed.
Notes& notes() {
  static Notes prepared;
  return prepared;
}

void BM_ReaderReadByIds(benchmark::State& state) {
  Notes& n = notes();
  SpaceRecordReader reader(std::make_shared<MemoryBackend>(n.batch), std::make_shared<LendingDevice>(n.device),
                           n.crypto, std::make_shared<MemoryLists>(n.account), [](const SkippedRecordException&) {},
                           [] { return std::optional<std::string>(kAccount); });
  for (auto _ : state) {
    std::size_t bytes = 0;
    // The callback keeps just each payload's size, so no decrypted bytes leave the reader through
    // it.
    const auto sizes = reader.readByIds(kAccount, kPersonal, SpaceRecordKind::NOTE, n.ids,
                                        encryption::RecordAuthor::DEVICE,
                                        [](const SpaceRecordMetadata&, const Bytes& payload) { return payload.size(); });
    for (std::size_t size : sizes) bytes += size;
    // The callback for skipped records is empty, so a short result is what reveals that one was
    // left out.
    if (sizes.size() != static_cast<std::size_t>(kNotes)) state.SkipWithError("a note was not read");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_ReaderReadByIds)->Unit(benchmark::kMillisecond);

// Opens the space key once per pass, then decrypts, decodes, verifies and wipes each record in
// turn, with no lists, device access or backend in between.
void BM_CryptoBoxDirectly(benchmark::State& state) {
  Notes& n = notes();
  const encryption::SpaceRecordSignature signatures(n.crypto);
  const std::string_view label = encryption::labels::kSpaceRecordSignature;
  for (auto _ : state) {
    std::size_t bytes = 0;
    const DeviceSpaceEnvelope& sealedKey = n.batch.envelopes.front();
    // The context repeats the space, epoch, key id and recipient kind of the envelope made in
    // Notes.
    Bytes key = encryption::SpaceKeyEnvelopeCodec(n.crypto).open(
        platform::fromHex(sealedKey.ciphertext),
        encryption::SpaceKeyEnvelopeContext(kPersonal, 1, kKeyId, encryption::SpaceKeyRecipientKind::DEVICE),
        n.device.seed);
    for (const EncryptedSpaceRecord& record : n.batch.records) {
      const Bytes sealed = platform::fromHex(record.ciphertext);
      // A decoded record has three parts: the header in bytes 0 to 69, a 24-byte nonce in bytes 70
      // to 93, and the encrypted body from byte 94 on.
      const Bytes header(sealed.begin(), sealed.begin() + 70);
      const Bytes nonce(sealed.begin() + 70, sealed.begin() + 94);
      const Bytes body(sealed.begin() + 94, sealed.end());
      // The header goes in as associated data: it is readable without the key, yet opening fails
      // if it has been changed.
      Bytes plaintext = n.crypto->aeadOpen(key, nonce, body, header);
      encryption::SignedRecord inner = signatures.decode(plaintext);
      // The signed message is the label, the header and the signed bytes, in that order. The label
      // ties a signature to this use and the header to this record; another order would make
      // verification fail.
      Bytes message(label.begin(), label.end());
      message.insert(message.end(), header.begin(), header.end());
      message.insert(message.end(), inner.signedBytes.begin(), inner.signedBytes.end());
      if (!n.crypto->signVerifyDetached(inner.signature, message, n.devicePublicKey)) {
        state.SkipWithError("a signature did not verify");
      }
      bytes += inner.payload.size();
      // Both buffers hold decrypted content, so each is wiped before the next record.
      n.crypto->wipe(inner.payload);
      n.crypto->wipe(plaintext);
    }
    // Wiped after the loop, since all the records of the pass are opened with this one key.
    n.crypto->wipe(key);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_CryptoBoxDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::space::space_record_reader_bench_test
