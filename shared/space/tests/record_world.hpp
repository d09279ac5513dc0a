/*
 * Gives tests a reading account whose records hold up under the real signature checks, and doubles
 * that note what was asked of them. RecordWorld makes the device and its account list, signs
 * records at that list's head and registers the same head with FakeRecordLists, so a lookup for
 * its signer finds a state. failureOf turns a thrown error into a value that can be compared
 * whole. The crypto box and the lists are held by shared pointer, so a test and the code it drives
 * see the same counters and wiped buffers.
 */
#pragma once
// Test material for the read side of the space records: fixed ids, a device of the reading
// account with its account list written by the real list author, records sealed and signed
// with the real protocol code, and a counting recipient-list fake.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/record_lists.hpp"
#include "shared/encryption/tests/recording_crypto_box.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_records.hpp"
#include "testing/space/space_record_factory.hpp"

namespace vorla::space::testing_support {

using encryption::Head;
using encryption::ListBytes;
using platform::Bytes;

// These have to stay well-formed UUIDs, because some of them are turned into raw bytes by listId.
inline constexpr const char* kPersonal = "b1111111-1111-4111-8111-111111111111";
inline constexpr const char* kFamily = "c1111111-1111-4111-8111-111111111111";
inline constexpr const char* kKeyId = "d1111111-1111-4111-8111-111111111111";
inline constexpr const char* kOtherKeyId = "d2222222-2222-4222-8222-222222222222";
inline constexpr const char* kConversation = "e1111111-1111-4111-8111-111111111111";
inline constexpr const char* kPrivateId = "f1111111-1111-4111-8111-111111111111";

// Message id n of the conversation (n from 1 to 255).
inline std::string messageId(int n) {
  // Room for the 36 characters of a UUID and the terminator. Two hex digits hold n: 10 gives an id
  // ending in 0a and 255 one ending in ff, while 256 would need a third digit and break the UUID
  // form.
  char text[40];
  std::snprintf(text, sizeof text, "e2000000-0000-4000-8000-0000000000%02x", n);
  return text;
}

// A family's list id is the bytes of its space id, so kFamily serves for both.
inline ListBytes listId(const std::string& uuid) { return ListBytes(model::uuidToBytes(uuid)); }

// The message (or "<none>") and, through `kind`, the kind of what fn throws.
struct Failure {
  std::string kind;  // "argument", "state", "signature", "other" or "none"
  std::string message;
  // Compares kind and message together, so an expected Failure pins down both.
  bool operator==(const Failure&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Failure& f) { return out << f.kind << ": " << f.message; }

// The order of the handlers matters. std::invalid_argument derives from std::logic_error, so it
// has to be caught first or it would be reported as "state"; other logic errors, such as
// std::out_of_range, do end up as "state". Something thrown that is not a std::exception passes
// through.
inline Failure failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const encryption::RecordSignatureException& e) {
    return {"signature", e.what()};
  } catch (const std::invalid_argument& e) {
    return {"argument", e.what()};
  } catch (const std::logic_error& e) {
    return {"state", e.what()};
  } catch (const std::exception& e) {
    return {"other", e.what()};
  }
  return {"none", ""};
}
inline Failure argument(std::string message = "Failed requirement.") { return {"argument", std::move(message)}; }
inline Failure state(std::string message = "Check failed.") { return {"state", std::move(message)}; }

// Recipient lists held in memory, answering from states keyed by (list id, head); every call
// is counted.
class FakeRecordLists final : public encryption::IRecordLists {
 public:
  // The call is counted and noted before the search, so a lookup that finds nothing shows up too.
  // Member and head must both match: a known member at another head gets no state. The account id
  // is ignored.
  std::optional<encryption::AccountState> departedStateAt(const std::string&, const ListBytes& member,
                                                          const Head& head) override {
    std::lock_guard lock(mutex);
    ++departedCalls;
    departedAsked.push_back({member, head});
    for (const auto& [list, at, accountState] : departed) {
      if (list == member && at == head) return accountState;
    }
    return std::nullopt;
  }
  std::optional<Head> ownHead(const std::string&) override {
    std::lock_guard lock(mutex);
    return own;
  }
  // Reads an atomic, because a const method cannot lock the mutex, which is not mutable.
  std::int64_t recordFetchMark() const override { return mark.load(); }
  encryption::RecordReader recordReader(const std::string&) override {
    std::lock_guard lock(mutex);
    ++readerCalls;
    return reader;
  }
  std::optional<encryption::ListState> stateAt(const std::string&, encryption::ListKind kind, const ListBytes& list,
                                               const Head& head, std::int64_t fetchedAt) override {
    std::lock_guard lock(mutex);
    ++stateCalls;
    stateAsked.push_back({kind, list, head, fetchedAt});
    // Neither kind nor fetchedAt takes part in the match. They are just noted, so a test that
    // cares about them has to look in stateAsked.
    for (const auto& [id, at, listState] : states) {
      if (id == list && at == head) return listState;
    }
    return std::nullopt;
  }

  // Appends without replacing, so one list can be known at several heads. It takes no lock, so
  // call it while nothing else is using the lists.
  void addAccount(const encryption::VerifiedAccount& account) {
    states.emplace_back(account.listId, account.head, account.state);
  }
  void addFamily(const encryption::VerifiedFamily& family) {
    states.emplace_back(family.listId, family.head, family.state);
  }
  // Adds up the departed, reader and state lookups; ownHead and recordFetchMark leave it
  // unchanged. It takes no lock, so read it once the code being tested is done.
  std::size_t calls() const { return departedCalls + readerCalls + stateCalls; }

  struct StateAsk {
    encryption::ListKind kind;
    ListBytes list;
    Head head;
    std::int64_t fetchedAt;
  };

  // Public, so a test can hold it while it changes the reader, the own head or the states during
  // concurrent calls.
  std::mutex mutex;
  std::atomic<std::int64_t> mark{1};
  // The anchored head of the own account list, none while unanchored.
  std::optional<Head> own;
  encryption::RecordReader reader;
  std::vector<std::tuple<ListBytes, Head, encryption::ListState>> states;
  // Kept apart from states: a list registered with addAccount does not count as a departed one.
  std::vector<std::tuple<ListBytes, Head, encryption::AccountState>> departed;
  std::size_t departedCalls = 0;
  std::size_t readerCalls = 0;
  std::size_t stateCalls = 0;
  std::vector<std::pair<ListBytes, Head>> departedAsked;
  std::vector<StateAsk> stateAsked;
};

// Forwards to libsodium and counts every call but initialize, to show that a refusal came
// before any cryptography.
class CountingCryptoBox final : public encryption::ICryptoBox {
 public:
  // Initializes the inner box directly, so calls still stands at 0 when a test begins.
  CountingCryptoBox() { inner_.initialize(); }
  std::atomic<int> calls{0};
  std::atomic<int> sealOpens{0};

  // What every wiped buffer held just before it was wiped.
  bool wasWiped(const Bytes& contents) {
    // Compares contents, not addresses, so two buffers with equal bytes cannot be told apart.
    std::lock_guard lock(mutex_);
    return std::find(wiped_.begin(), wiped_.end(), contents) != wiped_.end();
  }

  void initialize() override { inner_.initialize(); }
  // The comma raises the counter first and then returns the inner result, so a call that throws is
  // counted as well. The other forwarding methods do the same.
  Bytes randomBytes(std::int32_t count) override { return ++calls, inner_.randomBytes(count); }
  Bytes secretboxSeal(const Bytes& k, const Bytes& n, const Bytes& p) override {
    return ++calls, inner_.secretboxSeal(k, n, p);
  }
  Bytes secretboxOpen(const Bytes& k, const Bytes& n, const Bytes& c) override {
    return ++calls, inner_.secretboxOpen(k, n, c);
  }
  Bytes aeadSeal(const Bytes& k, const Bytes& n, const Bytes& p, const Bytes& ad) override {
    return ++calls, inner_.aeadSeal(k, n, p, ad);
  }
  Bytes aeadOpen(const Bytes& k, const Bytes& n, const Bytes& c, const Bytes& ad) override {
    return ++calls, inner_.aeadOpen(k, n, c, ad);
  }
  encryption::CryptoKeyPair seedKeypair(const Bytes& seed) override { return ++calls, inner_.seedKeypair(seed); }
  Bytes boxSeal(const Bytes& p, const Bytes& n, const Bytes& pk, const Bytes& sk) override {
    return ++calls, inner_.boxSeal(p, n, pk, sk);
  }
  Bytes boxOpen(const Bytes& c, const Bytes& n, const Bytes& pk, const Bytes& sk) override {
    return ++calls, inner_.boxOpen(c, n, pk, sk);
  }
  Bytes seal(const Bytes& pk, const Bytes& m) override { return ++calls, inner_.seal(pk, m); }
  Bytes sealOpen(const Bytes& c, const Bytes& pk, const Bytes& sk) override {
    // A sealed-box opening is counted twice, here and in calls.
    ++sealOpens;
    return ++calls, inner_.sealOpen(c, pk, sk);
  }
  Bytes genericHash(const Bytes& m, std::int32_t length, const Bytes* key = nullptr) override {
    return ++calls, inner_.genericHash(m, length, key);
  }
  Bytes sha256(const Bytes& m) override { return ++calls, inner_.sha256(m); }
  encryption::SigningKeyPair signSeedKeypair(const Bytes& seed) override { return ++calls, inner_.signSeedKeypair(seed); }
  Bytes signDetached(const Bytes& m, const Bytes& sk) override { return ++calls, inner_.signDetached(m, sk); }
  bool signVerifyDetached(const Bytes& s, const Bytes& m, const Bytes& pk) override {
    return ++calls, inner_.signVerifyDetached(s, m, pk);
  }
  bool isValidSigningKey(const Bytes& pk) override { return ++calls, inner_.isValidSigningKey(pk); }
  Bytes recoveryPasswordKey(const std::string& p, const Bytes& salt) override {
    return ++calls, inner_.recoveryPasswordKey(p, salt);
  }
  Bytes pinStretchKey(const std::string& p, const Bytes& salt) override { return ++calls, inner_.pinStretchKey(p, salt); }
  // Copies the contents before the inner box clears them, since afterwards nothing would be left
  // to compare. A wipe raises calls too, so a refusal expected to leave calls at 0 must not wipe
  // anything.
  void wipe(Bytes& buffer) override {
    ++calls;
    {
      std::lock_guard lock(mutex_);
      wiped_.push_back(buffer);
    }
    inner_.wipe(buffer);
  }

 private:
  encryption::LibsodiumCryptoBox inner_;
  std::mutex mutex_;
  std::vector<Bytes> wiped_;
};

// The reading account's device, its verified account list, and sealing.
struct RecordWorld {
  explicit RecordWorld(std::string account)
      : accountId(std::move(account)),
        crypto(std::make_shared<encryption::testing::RecordingCryptoBox>()),
        factory(crypto),
        device(localservices::SpaceRecordFactory::device(accountId, kPersonal, kKeyId, 11)),
        accountList(factory.accountList(device)),
        lists(std::make_shared<FakeRecordLists>()) {
    // Registers the list at the head that signer() uses. Without it, a check that looks up this
    // account's records would find no state.
    lists->addAccount(accountList);
    lists->reader = encryption::RecordReader{listId(kFamily), {accountList.listId}};
  }

  localservices::TestSigner signer() const { return factory.deviceSigner(device, accountList.head); }

  // The last two fields both hold the reading account, so a test that needs another account there
  // builds its own metadata.
  SpaceRecordMetadata metadata(const std::string& space, const std::string& object, SpaceRecordKind kind,
                               std::optional<std::string> parent, std::int64_t epoch = 1,
                               std::int64_t revision = 1) const {
    return SpaceRecordMetadata{space, object, encryption::wireValue(kind), std::move(parent), epoch, revision,
                               accountId, accountId};
  }
  // Has no parent and carries the id that message() uses as its default parent, so the messages
  // belong under it.
  EncryptedSpaceRecord root(const std::string& space = kPersonal, std::int64_t epoch = 1) {
    return factory.seal(metadata(space, kConversation, SpaceRecordKind::CONVERSATION, std::nullopt, epoch),
                        payload("root"), signer());
  }
  // The number appears in both id and text: message(3) has an id ending in 03 and the payload
  // "message 3", so a test can tell from either which one it got.
  EncryptedSpaceRecord message(int n, const std::string& space = kPersonal, std::int64_t epoch = 1,
                               const std::string& parent = kConversation) {
    return factory.seal(metadata(space, messageId(n), SpaceRecordKind::MESSAGE_EVENT, parent, epoch),
                        payload("message " + std::to_string(n)), signer());
  }
  EncryptedSpaceRecord privateRecord(std::int64_t epoch = 1) {
    return factory.seal(metadata(kPersonal, kPrivateId, SpaceRecordKind::PRIVATE_CONVERSATION, std::nullopt, epoch),
                        payload("private"), signer());
  }
  // Belongs with records of the same space and epoch: root(kFamily, 2) goes with envelope(kFamily,
  // 2).
  DeviceSpaceEnvelope envelope(const std::string& space = kPersonal, std::int64_t epoch = 1) {
    return factory.envelope(device, space, epoch);
  }
  static Bytes payload(const std::string& text) { return Bytes(text.begin(), text.end()); }

  // The declaration order is the order of construction, and later members use earlier ones: the
  // factory needs crypto, the device needs accountId, the account list needs both factory and
  // device. The constructor's argument has been moved from by then, so the device reads this
  // member.
  std::string accountId;
  std::shared_ptr<encryption::testing::RecordingCryptoBox> crypto;
  localservices::SpaceRecordFactory factory;
  localservices::TestDevice device;
  encryption::VerifiedAccount accountList;
  std::shared_ptr<FakeRecordLists> lists;
};

}  // namespace vorla::space::testing_support
