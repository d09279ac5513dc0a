#pragma once
// The recipient-list repository over the procedures' stand-in and a keychain whose reads are
// counted, with real family lists written by the list author: this account founds the family
// with its first device; others join by invitation.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/tests/chain_fixture.hpp"

namespace vorla::family::testing {

using encryption::Member;
using encryption::RunnerEntry;
using encryption::VerifiedFamily;

// Counts the reads that reach the keychain.
class CountingStorage final : public lumar::ISecureStorage {
 public:
  // Wraps another storage and shares ownership of it. Code that uses the inner storage directly is
  // not counted.
  explicit CountingStorage(std::shared_ptr<lumar::ISecureStorage> inner) : inner_(std::move(inner)) {}
  void clear() override { inner_->clear(); }
  void deleteItem(const std::string& key) override { inner_->deleteItem(key); }
  // Existence checks are left out of the count; only the two retrieve methods raise it.
  bool exists(const std::string& key) override { return inner_->exists(key); }
  std::optional<platform::Bytes> retrieve(const std::string& key) override {
    // Counted before the call is passed on, so a read that finds nothing or throws counts too.
    ++reads;
    return inner_->retrieve(key);
  }
  std::optional<std::string> retrieveString(const std::string& key) override {
    ++reads;
    return inner_->retrieveString(key);
  }
  void store(const std::string& key, const platform::Bytes& data) override { inner_->store(key, data); }
  void storeString(const std::string& key, const std::string& value) override { inner_->storeString(key, value); }

  std::atomic<int> reads{0};

 private:
  std::shared_ptr<lumar::ISecureStorage> inner_;
};

// One family list written version by version and verified as it grows.
class AuthoredFamily {
 public:
  // `pending` accounts enter the genesis with the placeholder head (not at incarnation 1).
  AuthoredFamily(std::shared_ptr<encryption::LibsodiumCryptoBox> crypto, ListBytes familyId, AuthoredAccount& founder,
                 std::uint32_t incarnation = 1, const std::vector<ListBytes>& pending = {})
      : crypto_(crypto), codec_(crypto), author_(codec_), keys_(crypto), verifier_(codec_), id(std::move(familyId)) {
    // The founder's chain has to be known before append runs, because the verifier checks the
    // genesis against these accounts.
    accounts.insert(founder.chain());
    std::vector<Member> members{Member{founder.id, founder.chain().latest().head}};
    for (const auto& account : pending) members.push_back(Member{account, Head::PENDING});
    // `current` is still empty here, which makes this the first version of the list.
    append(signedBy(founder, [&](const ListSigningKey& key) {
      return author_.familyGenesis(id, incarnation, members, founder.id, key);
    }));
  }

  // `signer` moves `member`'s reference to the newest head of its chain.
  const SignedVersion& memberReaccept(AuthoredAccount& signer, AuthoredAccount& member) {
    // The chain may have grown since it was last inserted; without its newest version the verifier
    // would not know the head that the new reference names.
    accounts.insert(member.chain());
    return append(signedBy(signer, [&](const ListSigningKey& key) {
      return author_.memberReaccept(*current, member.id, member.chain().latest().head, signer.id, key);
    }));
  }

  // `invitee` joins, invited and signed by `inviter`.
  const SignedVersion& memberAdd(AuthoredAccount& inviter, AuthoredAccount& invitee, std::uint8_t invitation = 1) {
    accounts.insert(invitee.chain());
    // The number only sets the filler bytes: invitation 1 has an id of sixteen 0x71 and a secret
    // of thirty-two 0x91. Use another number for a second invitation, or both share id and key.
    const ListBytes invitationId(Bytes(16, static_cast<std::uint8_t>(0x70 + invitation)));
    const Bytes secret(32, static_cast<std::uint8_t>(0x90 + invitation));
    // Derives the invitation's key pair from the secret and the id, and lets only the public half
    // out of the block.
    const ListBytes invitationKey =
        keys_.withInvitation(secret, invitationId, [](const ListSigningKey& key) { return key.publicKey(); });
    // The inviter's first signature allows this invitation key to be used, and is tied to the
    // family's current head. It has to be made before append moves `current` on.
    const encryption::Authorization authorization = signedBy(inviter, [&](const ListSigningKey& key) {
      return author_.authorization({id, invitationId, invitationKey}, inviter.id, current->head, key);
    });
    // Signed with the invitation key, not the invitee's device key, which proves knowledge of the
    // secret. It names the invitee's newest head, which becomes the member's reference.
    acceptance = keys_.withInvitation(secret, invitationId, [&](const ListSigningKey& key) {
      return author_.acceptance(id, invitationId, invitee.id, invitee.chain().latest().head, key);
    });
    lastAuthorization = authorization;
    return append(signedBy(inviter, [&](const ListSigningKey& key) {
      return author_.memberAdd(*current, authorization, *acceptance, inviter.id, key);
    }));
  }
  // Runner n (seed 0x40 + n) as the family runner, set by `signer`.
  const SignedVersion& runnerSet(AuthoredAccount& signer, std::uint8_t n) {
    // Signing and encryption keys come from the same seed, so a test can rebuild both from n
    // alone.
    const auto pair = crypto_->signSeedKeypair(Bytes(32, static_cast<std::uint8_t>(0x40 + n)));
    // Runner 1 gets ids made of 0x51 and 0x61 bytes, keys from the seed 0x41 and generation 1.
    RunnerEntry entry{ListBytes(Bytes(16, static_cast<std::uint8_t>(0x50 + n))),
                      ListBytes(Bytes(16, static_cast<std::uint8_t>(0x60 + n))),
                      ListBytes(crypto_->seedKeypair(Bytes(32, static_cast<std::uint8_t>(0x40 + n))).publicKey),
                      ListBytes(pair.publicKey), n};
    // The runner signs its own entry, bound to this family and incarnation, so the proof does not
    // fit another list. The member's signature on the version comes on top of it.
    const ListBytes proof(
        crypto_->signDetached(encryption::runnerBinding(id, current->head.incarnation, entry), pair.secretKey));
    return append(signedBy(signer, [&](const ListSigningKey& key) {
      return author_.runnerSet(*current, entry, proof, signer.id, key);
    }));
  }
  // A runner entry proven elsewhere (by a runner's own proof) as the family runner.
  const SignedVersion& runnerSet(AuthoredAccount& signer, const RunnerEntry& entry, const ListBytes& proof) {
    return append(signedBy(signer, [&](const ListSigningKey& key) {
      return author_.runnerSet(*current, entry, proof, signer.id, key);
    }));
  }
  const SignedVersion& runnerRemove(AuthoredAccount& signer) {
    return append(signedBy(signer, [&](const ListSigningKey& key) { return author_.runnerRemove(*current, signer.id, key); }));
  }
  // The signer's own reference moved to its newest head.
  const SignedVersion& refUpdate(AuthoredAccount& signer) {
    accounts.insert(signer.chain());
    return append(signedBy(signer, [&](const ListSigningKey& key) {
      return author_.refUpdate(*current, signer.id, signer.chain().latest().head, key);
    }));
  }
  // A version whose signature is broken, and whose successors chain to it all the same.
  SignedVersion breakLast() {
    SignedVersion broken = versions.back();
    Bytes signature = broken.signature.toByteArray();
    // Inverts every bit of the first byte, so the signature is sure to differ from the real one.
    signature[0] ^= 0xff;
    broken.signature = ListBytes(signature);
    versions.back() = broken;
    // The hash is taken again from the broken version. Otherwise the next version would refer to
    // one that is no longer in the list.
    current->head.hash = codec_.hash(broken);
    return broken;
  }

  // `seq` counts from 1, so head(1) reads index 0. A seq of 0 or one past the end makes at()
  // throw.
  Head head(std::size_t seq) const {
    return codec_.head(codec_.decode(versions.at(seq - 1).body.view()), versions.at(seq - 1));
  }
  std::vector<SignedVersion> range(std::size_t fromSeq, std::size_t toSeq) const {
    // Both ends are included: range(2, 3) gives the versions at index 1 and 2. Nothing is checked
    // here, so fromSeq must be at least 1 and toSeq at most the number of versions.
    return {versions.begin() + static_cast<std::ptrdiff_t>(fromSeq - 1), versions.begin() + static_cast<std::ptrdiff_t>(toSeq)};
  }

  std::vector<SignedVersion> versions;
  std::optional<VerifiedFamily> current;
  encryption::AccountChains accounts;
  std::optional<encryption::Acceptance> acceptance;
  std::optional<encryption::Authorization> lastAuthorization;

 private:
  // Opens the member's device key for the length of the block and returns the block's result. The
  // seed is the signer byte repeated 32 times, so the key follows from the member alone.
  template <class F>
  auto signedBy(AuthoredAccount& member, F&& block) -> std::invoke_result_t<F, const ListSigningKey&> {
    return keys_.withDevice(Bytes(32, member.signer), AuthoredAccount::keyId(member.signer), std::forward<F>(block));
  }
  // The returned reference points into `versions` and is valid only until the next append, which
  // may move the elements. Copy the version to keep it longer.
  const SignedVersion& append(SignedVersion version) {
    // Verified only while the chain is sound: after breakLast the author continues blind.
    try {
      current = verifier_.verifyFamily(current, version, accounts);
    } catch (const encryption::RecipientListException&) {
      // Takes head and state from the body unverified, so that authoring can go on from a version
      // the verifier refuses. The other fields of `current` keep their last verified values.
      const encryption::Body body = codec_.decode(version.body.view());
      current->head = codec_.head(body, version);
      current->state = std::get<encryption::FamilyState>(body.state);
    }
    versions.push_back(std::move(version));
    return versions.back();
  }

  // The order matters: the author and the verifier are built from codec_, which must therefore
  // come before them.
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto_;
  encryption::RecipientListCodec codec_;
  encryption::RecipientListAuthor author_;
  encryption::ListSigningKeys keys_;
  encryption::RecipientListVerifier verifier_;

 public:
  ListBytes id;
};

// Everything is wired to the same counted storage, so `counting->reads` covers lists and notices
// together. Tests that measure one action should compare the count before and after it.
class RepoFixture : public ChainFixture {
 protected:
  static constexpr const char* FAMILY_ID = "30000000-0000-4000-8000-000000000001";
  static constexpr const char* OTHER_ID = "40000000-0000-4000-8000-000000000002";

  RepoFixture()
      : counting(std::make_shared<CountingStorage>(storage)),
        listStore(std::make_shared<RecipientListStore>(counting)),
        noticeStore(std::make_shared<RecipientNoticeStore>(counting, [this] { return nowMs.load(); })),
        listWriter(std::make_shared<ListWriter>(listStore, codec, noticeStore)),
        repo(std::make_shared<RecipientListRepo>(listBackend, listStore, crypto, noticeStore)),
        familyId(model::uuidToBytes(FAMILY_ID)),
        otherId(model::uuidToBytes(OTHER_ID)),
        me(authored(own)) {}

  // This account's list on the server and kept here; the family founded by it on the server.
  AuthoredFamily founded() {
    // Seeds the versions `me` has at this moment. Later ones must be put on the server and kept
    // again by the test.
    standIn.seed(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    // Lets this account read the family list on the server.
    standIn.grant(accountId, ListKind::FAMILY, familyId);
    return AuthoredFamily(crypto, familyId, me);
  }
  void keepOwn() { listWriter->persist(accountId, ListKind::ACCOUNT, own, me.versions); }
  // Another account on the server, readable by this one.
  AuthoredAccount member(const std::string& id, std::uint8_t device) {
    const ListBytes bytes(model::uuidToBytes(id));
    // The last argument follows from the device number, for example 0xe2 for device 2, so accounts
    // with different devices differ in both.
    AuthoredAccount account(crypto, bytes, 1, device, static_cast<std::uint8_t>(0xe0 + device));
    standIn.seed(ListKind::ACCOUNT, bytes, 1, account.versions);
    standIn.grant(accountId, ListKind::ACCOUNT, bytes);
    return account;
  }
  void keepFamily(const std::vector<SignedVersion>& versions) {
    listWriter->persist(accountId, ListKind::FAMILY, familyId, versions);
  }
  std::optional<StoredList> storedFamily(std::uint32_t incarnation = 1) {
    return listStore->load(accountId, ListKind::FAMILY, familyId, incarnation);
  }
  std::vector<RecipientNotice> familyNotices() {
    std::vector<RecipientNotice> result;
    for (auto& notice : noticeStore->all(accountId)) {
      // Kind 2 is the family list, and notices without a kind belong to no single list version.
      // Those about account lists, kind 1, are left out.
      if (notice.listKind == 2 || !notice.listKind) result.push_back(notice);
    }
    return result;
  }
  std::size_t calls(const char* procedure) { return standIn.calls(procedure).size(); }
  // Adds up the three list procedures, so a zero shows that no heads, page or append request was
  // made.
  std::size_t listCalls() { return calls("list_heads") + calls("list_page") + calls("list_append"); }
  std::string uuid(const ListBytes& bytes) { return model::uuidFromBytes(bytes.view()); }

  // Declared before noticeStore, whose clock reads it. The members below are likewise in the order
  // they need each other: storage, stores, writer, repository.
  std::atomic<std::int64_t> nowMs{1800000000000};
  std::shared_ptr<CountingStorage> counting;
  std::shared_ptr<RecipientListStore> listStore;
  std::shared_ptr<RecipientNoticeStore> noticeStore;
  std::shared_ptr<ListWriter> listWriter;
  std::shared_ptr<RecipientListRepo> repo;
  ListBytes familyId;
  ListBytes otherId;
  AuthoredAccount me;
};

}  // namespace vorla::family::testing
