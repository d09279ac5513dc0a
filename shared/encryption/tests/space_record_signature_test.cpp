/*
 * Tests a signature placed inside an encrypted space record: wrap appends it to a small layout
 * holding the signer and the payload, decode splits that again, signingKey decides from list
 * states which key may count, and verify checks the signature and releases the payload. The
 * signature also covers the record's header, which isn't stored in the wrapped bytes, so the
 * reader must supply the same header again. A decoded record is used up by verify or discard,
 * which wipe its buffers. SigningKeyRulesTest extends the first fixture with lists, readers and
 * keys for the rules on who may sign where.
 */
#include "shared/encryption/protocol/space_record_signature.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/tests/recording_crypto_box.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::space_record_signature_test {
namespace {

using platform::Bytes;
using testing::failureOf;

constexpr const char* kSpace = "11111111-1111-4111-8111-111111111111";
constexpr const char* kObject = "22222222-2222-4222-8222-222222222222";
// Also serves as a different space id in one of the header cases below, so it has to differ from
// kSpace.
constexpr const char* kParent = "33333333-3333-4333-8333-333333333333";

// Builds an id whose leading bytes show its kind and whose last byte tells ids of one kind apart:
// id(0xd0, 7) is fifteen bytes of d0 and then 07. Other sizes give ids of a wrong width for the
// refusal tests; size 0 gives an empty one, and the check avoids calling back() on it.
ListBytes id(std::uint8_t family, std::uint8_t last, std::size_t size = 16) {
  Bytes bytes(size, family);
  if (!bytes.empty()) bytes.back() = last;
  return ListBytes(bytes);
}

// True for an empty buffer as well, so several tests check the size too. Otherwise a buffer that
// was cleared and not overwritten would look wiped.
bool allZero(const Bytes& bytes) {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

// The error code a call raises, "<none>" when it returns.
std::string recordErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const RecordSignatureException& e) {
    // The exception text has to be the bare code, so logging it adds no detail about the record.
    EXPECT_EQ(std::string(e.what()), std::string(code(e.error())));
    return std::string(code(e.error()));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected exception: " << e.what();
    return "<other>";
  }
  return "<none>";
}

class SpaceRecordSignatureTest : public ::testing::Test {
 protected:
  SpaceRecordSignatureTest() { crypto->initialize(); }

  // Members are initialised in the order written: records and cipher need crypto, and header needs
  // cipher and context. Keep that order when adding fields.
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  SpaceRecordSignature records{crypto};
  SpaceContentCipher cipher{crypto};

  SpaceRecordContext context{kSpace, kObject, SpaceRecordKind::MESSAGE_EVENT, 3, 7, std::string(kParent)};
  Bytes header = cipher.header(context);
  SigningKeyPair pair = crypto->signSeedKeypair(Bytes(32, 0x42));
  RecordSigner signer{RecordAuthor::DEVICE, id(0xd0, 7), id(0xa0, 1), Head{1, 5, ListBytes(Bytes(32, 0x77))}};
  Bytes payload{'h', 'e', 'l', 'l', 'o'};

  // Wraps whatever the fixture holds at the time of the call. Tests change header, signer, payload
  // or pair and then call it again.
  Bytes wrapped() { return records.wrap(header, signer, payload, pair.secretKey); }
};

// Computed outside this code base (RFC 8032 Ed25519 over the record label, the header and the
// unsigned record): pins the layout and the label.
TEST_F(SpaceRecordSignatureTest, WrapMatchesKnownAnswer) {
  // With the five-byte payload the result has 155 bytes: 86 before the payload, 5 of payload and
  // 64 of signature. Ed25519 is deterministic, so the whole record can be compared and not just
  // its unsigned part.
  EXPECT_EQ(platform::toHex(wrapped()),
            "5153470101d0d0d0d0d0d0d0d0d0d0d0d0d0d0d00701a0a0a0a0a0a0a0a0a0a0a0a0a0a0a00100000001000000000000000577"
            "777777777777777777777777777777777777777777777777777777777777770000000568656c6c6f544b78e12fd6685c7cc381"
            "f00a62af3661334e581eebab57f4fc04ac1b94b1a9ade289cbaf4b534e06a5f3d30a0bef8aba7ca8154ba09c1caeaf79d4e1a0"
            "120d");
}

TEST_F(SpaceRecordSignatureTest, DecodeAndVerifyHandTheSignerAndPayloadOver) {
  const Bytes inner = wrapped();
  SignedRecord signed_ = records.decode(inner);
  EXPECT_EQ(signed_.signer, signer);
  EXPECT_EQ(signed_.payload, payload);
  // The signed part is everything before the last 64 bytes, so the signer fields and the payload
  // length are covered as well as the payload.
  EXPECT_EQ(signed_.signedBytes, Bytes(inner.begin(), inner.end() - 64));
  EXPECT_EQ(signed_.signature, Bytes(inner.end() - 64, inner.end()));

  // verify returns the payload and zeroes signedBytes, which holds a second copy of it. The size
  // is compared first, so that allZero can't succeed on a buffer that was merely emptied.
  const Bytes opened = records.verify(header, signed_, ListBytes(pair.publicKey));
  EXPECT_EQ(opened, payload);
  EXPECT_EQ(signed_.signedBytes.size(), inner.size() - 64);
  EXPECT_TRUE(allZero(signed_.signedBytes));
}

TEST_F(SpaceRecordSignatureTest, ThroughTheContentCipher) {
  const Bytes key(32, 0x6b);
  // The signed record is the plaintext of the cipher. The header goes in twice, through the
  // context for encryption and directly for the signature, and both have to describe the same
  // record.
  const Bytes record = cipher.encrypt(context, key, wrapped());
  SignedRecord signed_ = records.decode(cipher.decrypt(context, key, record));
  EXPECT_EQ(records.verify(header, signed_, ListBytes(pair.publicKey)), payload);
}

TEST_F(SpaceRecordSignatureTest, EmptyPayloadAndSizeLimits) {
  payload.clear();
  const Bytes empty = wrapped();
  // An empty payload leaves 86 bytes of fields and 64 of signature, 150 in all. One byte less
  // can't be a record, which is why 149 is refused below.
  ASSERT_EQ(empty.size(), SpaceRecordSignature::OVERHEAD);
  SignedRecord signed_ = records.decode(empty);
  EXPECT_TRUE(records.verify(header, signed_, ListBytes(pair.publicKey)).empty());
  EXPECT_EQ(recordErrorOf([&] { records.decode(platform::ByteView(empty).first(149)); }), "record_format");

  // The limit applies to the wrapped record and not to the payload alone, so the overhead is
  // subtracted. At this size the record just fits the cipher; one more payload byte makes wrap
  // itself refuse, before encryption is reached.
  payload.assign(SpaceContentCipher::MAX_PLAINTEXT_BYTES - SpaceRecordSignature::OVERHEAD, 0x5c);
  const Bytes largest = wrapped();
  EXPECT_EQ(largest.size(), SpaceContentCipher::MAX_PLAINTEXT_BYTES);
  EXPECT_NO_THROW(cipher.encrypt(context, Bytes(32, 1), largest));

  payload.push_back(0x5c);
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { wrapped(); }), "space record exceeds size limit");
}

TEST_F(SpaceRecordSignatureTest, WrapPreconditions) {
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* message;
  };
  // Each change edits the fixture by reference, and wrapped() then reads the edited values. These
  // are errors of the caller, so they raise std::invalid_argument and not a record error code.
  const std::vector<Case> cases{
      {"short header", [&] { header.pop_back(); }, "Failed requirement."},
      {"zero key id", [&] { signer.keyId = ListBytes::zero(16); }, "Failed requirement."},
      {"zero list id", [&] { signer.listId = ListBytes::zero(16); }, "Failed requirement."},
      {"zero incarnation", [&] { signer.head.incarnation = 0; }, "Failed requirement."},
      {"zero seq", [&] { signer.head.seq = 0; }, "Failed requirement."},
      {"key id of 15 bytes", [&] { signer.keyId = id(0xd0, 7, 15); }, "Failed requirement."},
      {"list id of 17 bytes", [&] { signer.listId = id(0xa0, 1, 17); }, "Failed requirement."},
      {"hash of 31 bytes", [&] { signer.head.hash = ListBytes(Bytes(31, 1)); }, "Failed requirement."},
      {"secret key of 32 bytes", [&] { pair.secretKey.resize(32); }, "invalid Ed25519 secret key length"},
      // The size check comes before the field widths.
      {"oversized with a short id",
       [&] {
         // Both faults are set at once, and the size message has to win. With the checks the other
         // way round the answer would be "Failed requirement."
         signer.keyId = id(0xd0, 7, 15);
         payload.assign(SpaceRecordSignature::PAYLOAD_LIMIT, 0);
       },
       "space record exceeds size limit"},
  };
  // Kept aside because the cases alter the fixture itself. Each round restores all four values, so
  // a case starts from one that would wrap without error.
  const Bytes validHeader = header;
  const RecordSigner validSigner = signer;
  const Bytes validPayload = payload;
  const SigningKeyPair validPair = pair;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    header = validHeader;
    signer = validSigner;
    payload = validPayload;
    pair = validPair;
    c.change();
    EXPECT_EQ(failureOf<std::invalid_argument>([&] { wrapped(); }), c.message);
  }
}

TEST_F(SpaceRecordSignatureTest, DecodeRefusesEveryLayoutFault) {
  // A genuine runner record is needed, because author and list kind go together. It is wrapped
  // while the author is changed, and the author is set back before the device record is made.
  signer.author = RecordAuthor::RUNNER;
  const Bytes runnerRecord = wrapped();
  signer.author = RecordAuthor::DEVICE;
  const Bytes inner = wrapped();
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  // Offsets into the wrapped record: magic from 0, version at 3, author at 4, list kind at 21,
  // payload length in bytes 82 to 85. The payload has 5 bytes, so a last length byte of 6 claims
  // one more than is there and 4 leaves one over; both are refused, as the length must match
  // exactly.
  const std::vector<Case> cases{
      {"magic", 0, 'X'},           {"version", 3, 2},           {"author 0", 4, 0},
      {"author 3", 4, 3},          {"device with family list", 21, 2}, {"unknown list kind", 21, 9},
      {"length one larger", 85, 6}, {"length one smaller", 85, 4},
  };
  for (const Case& c : cases) {
    Bytes bad = inner;
    bad[c.at] = c.value;
    EXPECT_EQ(recordErrorOf([&] { records.decode(bad); }), "record_format") << c.name;
  }
  Bytes runnerWithAccountList = runnerRecord;
  // Kind 1 is valid for a device, so this fails because it doesn't fit the author and not because
  // the value is unknown.
  runnerWithAccountList[21] = 1;
  EXPECT_EQ(recordErrorOf([&] { records.decode(runnerWithAccountList); }), "record_format");
  EXPECT_EQ(records.decode(runnerRecord).signer.author, RecordAuthor::RUNNER);

  // Zero ids, incarnation and seq.
  const std::vector<std::pair<std::size_t, std::size_t>> zeroed{{5, 16}, {22, 16}, {38, 4}, {42, 8}};
  for (const auto& [from, width] : zeroed) {
    Bytes bad = inner;
    std::fill(bad.begin() + static_cast<std::ptrdiff_t>(from), bad.begin() + static_cast<std::ptrdiff_t>(from + width),
              0);
    EXPECT_EQ(recordErrorOf([&] { records.decode(bad); }), "record_format") << from;
  }
  // A trailing byte moves the last 64 bytes along by one and breaks the length rule, so extra data
  // can't hide behind a record.
  Bytes longer = inner;
  longer.push_back(0);
  EXPECT_EQ(recordErrorOf([&] { records.decode(longer); }), "record_format");
  EXPECT_EQ(recordErrorOf([&] { records.decode(Bytes{}); }), "record_format");
}

// No change of a single byte yields a record that is accepted.
TEST_F(SpaceRecordSignatureTest, EveryTamperedByteIsRefused) {
  const Bytes inner = wrapped();
  const ListBytes key(pair.publicKey);
  // Flipping the lowest bit is caught at one of two places. At offset 4 the author turns from 1 to
  // 0 and decode refuses it; at offset 20 the key id ends in 06 instead of 07, which is a
  // well-formed id, so the signature has to catch it. Both codes are therefore accepted.
  for (std::size_t i = 0; i < inner.size(); ++i) {
    Bytes bad = inner;
    bad[i] ^= 0x01;
    const std::string error = recordErrorOf([&] {
      SignedRecord signed_ = records.decode(bad);
      records.verify(header, signed_, key);
    });
    EXPECT_TRUE(error == "record_format" || error == "bad_signature") << i << ": " << error;
  }
}

TEST_F(SpaceRecordSignatureTest, SignatureIsBoundToHeaderKeyAndLabel) {
  const Bytes inner = wrapped();
  const ListBytes key(pair.publicKey);

  // Another revision of the same object: refused, and the payload is wiped.
  const Bytes otherRevision =
      cipher.header(SpaceRecordContext(kSpace, kObject, SpaceRecordKind::MESSAGE_EVENT, 3, 8, std::string(kParent)));
  SignedRecord moved = records.decode(inner);
  EXPECT_EQ(recordErrorOf([&] { records.verify(otherRevision, moved, key); }), "bad_signature");
  // On failure the payload is wiped in place and keeps its length, so the caller is left with
  // zeros and not with text that failed the check.
  EXPECT_EQ(moved.payload.size(), payload.size());
  EXPECT_TRUE(allZero(moved.payload));
  EXPECT_TRUE(allZero(moved.signedBytes));

  // Each header differs from the signed one in one respect, and the last is cut short by a byte.
  // verify answers bad_signature even for that one, while wrap treats a short header as a caller's
  // error.
  const std::vector<Bytes> otherHeaders{
      cipher.header(SpaceRecordContext(kSpace, kObject, SpaceRecordKind::MEMORY, 3, 7, std::string(kParent))),
      cipher.header(SpaceRecordContext(kSpace, kObject, SpaceRecordKind::MESSAGE_EVENT, 4, 7, std::string(kParent))),
      cipher.header(SpaceRecordContext(kSpace, kObject, SpaceRecordKind::MESSAGE_EVENT, 3, 7, std::nullopt)),
      cipher.header(SpaceRecordContext(kParent, kObject, SpaceRecordKind::MESSAGE_EVENT, 3, 7, std::string(kParent))),
      Bytes(header.begin(), header.end() - 1),
  };
  for (const Bytes& other : otherHeaders) {
    // Decoded anew in each round, as a failed verify has already wiped the previous record.
    SignedRecord signed_ = records.decode(inner);
    EXPECT_EQ(recordErrorOf([&] { records.verify(other, signed_, key); }), "bad_signature");
  }

  // Another signer's key, and keys that are not Ed25519 public keys.
  for (const ListBytes& wrong : {ListBytes(crypto->signSeedKeypair(Bytes(32, 0x43)).publicKey),
                                 ListBytes::zero(32), ListBytes(Bytes(31, 9))}) {
    SignedRecord signed_ = records.decode(inner);
    EXPECT_EQ(recordErrorOf([&] { records.verify(header, signed_, wrong); }), "bad_signature");
  }

  // Cross-purpose: the same bytes signed under the list-version label do not verify.
  Bytes message(labels::kListVersionSignature.begin(), labels::kListVersionSignature.end());
  message.insert(message.end(), header.begin(), header.end());
  message.insert(message.end(), inner.begin(), inner.end() - 64);
  const Bytes foreign = crypto->signDetached(message, pair.secretKey);
  // Puts the foreign signature where the genuine one was. The layout stays valid, so decode
  // accepts it and the refusal comes from verify.
  Bytes relabelled(inner.begin(), inner.end() - 64);
  relabelled.insert(relabelled.end(), foreign.begin(), foreign.end());
  SignedRecord signed_ = records.decode(relabelled);
  EXPECT_EQ(recordErrorOf([&] { records.verify(header, signed_, key); }), "bad_signature");
}

TEST_F(SpaceRecordSignatureTest, SignedMessageIsWipedAfterSigningAndVerifying) {
  auto recording = std::make_shared<testing::RecordingCryptoBox>();
  SpaceRecordSignature watched(recording);
  const Bytes inner = watched.wrap(header, signer, payload, pair.secretKey);
  // Repeats the order in which the signed message is put together: label, header, then the record
  // without its signature. wasWiped looks for exactly these bytes, so a change of that order must
  // be repeated here.
  Bytes message(labels::kSpaceRecordSignature.begin(), labels::kSpaceRecordSignature.end());
  message.insert(message.end(), header.begin(), header.end());
  message.insert(message.end(), inner.begin(), inner.end() - 64);
  EXPECT_TRUE(recording->wasWiped(message));

  // Signing and verifying build the same message. Without clearing, the entry left by wrap would
  // satisfy the second check even if verify wiped nothing.
  recording->wiped.clear();
  SignedRecord record = watched.decode(inner);
  EXPECT_EQ(watched.verify(header, record, ListBytes(pair.publicKey)), payload);
  EXPECT_TRUE(recording->wasWiped(message));
}

TEST_F(SpaceRecordSignatureTest, DiscardWipesPayloadAndSignedBytes) {
  SignedRecord signed_ = records.decode(wrapped());
  // For a record that is dropped without being verified. The two buffers that hold the payload are
  // zeroed; the signature reveals no content and stays as it was.
  records.discard(signed_);
  EXPECT_EQ(signed_.payload.size(), payload.size());
  EXPECT_TRUE(allZero(signed_.payload));
  EXPECT_TRUE(allZero(signed_.signedBytes));
  EXPECT_FALSE(allZero(signed_.signature));
}

class SigningKeyRulesTest : public SpaceRecordSignatureTest {
 protected:
  ListBytes account = id(0xa0, 1);
  ListBytes personalSpace = id(0xb0, 1);
  ListBytes familyId = id(0xc0, 1);
  ListBytes deviceKeyId = id(0xd0, 7);
  // The seeds 7 and 60 return in the read-path test below, where the matching secret keys are
  // derived from them. Change them in both places.
  ListBytes deviceEd = ListBytes(crypto->signSeedKeypair(Bytes(32, 7)).publicKey);
  ListBytes runnerEnrollment = id(0xf0, 1);
  ListBytes runnerEd = ListBytes(crypto->signSeedKeypair(Bytes(32, 60)).publicKey);

  // The signing device comes second, behind one with another key. A lookup that took the first
  // entry would return a key that is neither deviceEd nor runnerEd, and the table would show
  // "key:other".
  AccountState accountState() {
    AccountState state;
    state.personalSpaceId = personalSpace;
    state.devices.push_back(Device{id(0xd0, 3), ListBytes::zero(32), ListBytes(Bytes(32, 3)), ListBytes::zero(32)});
    state.devices.push_back(Device{deviceKeyId, ListBytes::zero(32), deviceEd, ListBytes::zero(32)});
    return state;
  }
  // The reader's account is a member with a real head, not PENDING. That matters for the rules on
  // families left, which ask whether this state named the reader.
  FamilyState familyState(bool withRunner = true) {
    FamilyState state;
    state.members.push_back(Member{account, Head{1, 2, ListBytes(Bytes(32, 2))}});
    if (withRunner) state.runner = RunnerEntry{runnerEnrollment, id(0xf1, 1), ListBytes::zero(32), runnerEd, 1};
    return state;
  }
  // The key id is a parameter so that a case can name a device that isn't in the list; the list id
  // is always the account's. runner does the same with the family's id.
  RecordSigner device(ListBytes keyId) { return RecordSigner{RecordAuthor::DEVICE, std::move(keyId), account, signer.head}; }
  RecordSigner runner(ListBytes keyId) {
    return RecordSigner{RecordAuthor::RUNNER, std::move(keyId), familyId, signer.head};
  }
};

// signingKey answers in a fixed order: a state must be present and of the kind that fits the
// author, the signer must be in it, and only then is the space judged. An unknown device in a
// foreign space therefore gives signer_unknown and not signer_not_allowed.
TEST_F(SigningKeyRulesTest, RuleTable) {
  using signer_list_state::Account;
  using signer_list_state::Departed;
  using signer_list_state::Family;
  const RecordReader member{familyId, {id(0xa0, 9), account}};
  // The reader has the family but doesn't list account as a member. A current account state is
  // refused for such a signer in the family space, whereas a Departed one is accepted.
  const RecordReader outsider{familyId, {id(0xa0, 9)}};
  const RecordReader alone{std::nullopt, {account}};
  const RecordReader otherFamily{id(0xc0, 2), {account}};
  // The account after it left the family at its personal space's epoch 3, alone or in a family
  // it joined since; its own list names its personal space.
  const std::vector<FormerFamily> leftAtThree{{familyId, 3}};
  // Accepting a runner of a family left takes several facts together: the reader's own account,
  // its personal space and the noted departure. The readers below each lack or change one of them,
  // and each then gets signer_not_allowed.
  const RecordReader left{std::nullopt, {}, account, personalSpace, leftAtThree};
  const RecordReader leftAndJoined{id(0xc0, 2), {account}, account, personalSpace, leftAtThree};
  const RecordReader leftOwnListUnknown{std::nullopt, {}, std::nullopt, std::nullopt, leftAtThree};
  const RecordReader someoneElseLeft{std::nullopt, {}, id(0xa0, 9), personalSpace, leftAtThree};
  const RecordReader leftWithoutEpoch{std::nullopt, {}, account, personalSpace, {}};
  const RecordReader leftAnother{std::nullopt, {}, account, personalSpace, {{id(0xc0, 2), 3}}};
  FamilyState pendingThen = familyState();
  // PENDING stands for an invitation not yet taken up, so this state doesn't prove that the reader
  // belonged to the family.
  pendingThen.members.front().refHead = Head::PENDING;
  struct Case {
    const char* name;
    ListBytes space;
    RecordSigner signer;
    std::optional<SignerListState> state;
    RecordReader reader;
    std::string expected;  // "key:device", "key:runner" or an error code
    // Epoch 1 lies before the departure at 3, so a case that doesn't mention an epoch can't fail
    // because of it. The cases about the epoch set 3, 4 or nullopt themselves.
    std::optional<std::int64_t> epoch = 1;  // the record's
  };
  const std::vector<Case> cases{
      {"no state", personalSpace, device(deviceKeyId), std::nullopt, member, "list_state_unknown"},
      {"runner, no state", familyId, runner(runnerEnrollment), std::nullopt, member, "list_state_unknown"},
      {"device in personal space", personalSpace, device(deviceKeyId), Account{accountState()}, alone, "key:device"},
      {"device in family space as member", familyId, device(deviceKeyId), Account{accountState()}, member,
       "key:device"},
      {"device not in list", personalSpace, device(id(0xd0, 8)), Account{accountState()}, member, "signer_unknown"},
      {"unknown device before space check", id(0xb0, 9), device(id(0xd0, 8)), Account{accountState()}, member,
       "signer_unknown"},
      {"family space, account not a member", familyId, device(deviceKeyId), Account{accountState()}, outsider,
       "signer_not_allowed"},
      {"family space, reader without family", familyId, device(deviceKeyId), Account{accountState()}, alone,
       "signer_not_allowed"},
      {"another space", id(0xb0, 9), device(deviceKeyId), Account{accountState()}, member, "signer_not_allowed"},
      {"departed in family space", familyId, device(deviceKeyId), Departed{accountState()}, outsider, "key:device"},
      {"departed in former personal space", personalSpace, device(deviceKeyId), Departed{accountState()}, member,
       "signer_not_allowed"},
      {"departed, reader without family", familyId, device(deviceKeyId), Departed{accountState()}, alone,
       "signer_not_allowed"},
      {"departed, unknown device", familyId, device(id(0xd0, 8)), Departed{accountState()}, member,
       "signer_unknown"},
      {"runner of the reader's family, any space", personalSpace, runner(runnerEnrollment), Family{familyState()},
       member, "key:runner"},
      {"runner with another enrollment id", familyId, runner(id(0xf0, 2)), Family{familyState()}, member,
       "signer_unknown"},
      {"family without runner", familyId, runner(runnerEnrollment), Family{familyState(false)}, member,
       "signer_unknown"},
      {"runner of another family", familyId, runner(runnerEnrollment), Family{familyState()}, otherFamily,
       "signer_not_allowed"},
      {"runner, reader without family", familyId, runner(runnerEnrollment), Family{familyState()}, alone,
       "signer_not_allowed"},
      {"runner of a family left, in the reader's personal space", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, left, "key:runner"},
      {"runner of a family left, reader in another family now", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, leftAndJoined, "key:runner"},
      {"runner of a family left, in that family's space", familyId, runner(runnerEnrollment), Family{familyState()},
       left, "signer_not_allowed"},
      {"runner of a family left, in another space", id(0xb0, 9), runner(runnerEnrollment), Family{familyState()},
       left, "signer_not_allowed"},
      {"runner of a family left, reader's own list unknown", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, leftOwnListUnknown, "signer_not_allowed"},
      {"runner of a family that did not name the reader at that head", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, someoneElseLeft, "signer_not_allowed"},
      {"runner of a family the reader was only invited to at that head", personalSpace, runner(runnerEnrollment),
       Family{pendingThen}, left, "signer_not_allowed"},
      {"runner of a family left, another enrollment id", personalSpace, runner(id(0xf0, 2)), Family{familyState()},
       left, "signer_unknown"},
      {"runner of a family left, under the departure's epoch", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, left, "key:runner", 3},
      {"runner of a family left, under an epoch after the departure", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, left, "signer_not_allowed", 4},
      {"runner of a family left, in another family now, after the departure", personalSpace,
       runner(runnerEnrollment), Family{familyState()}, leftAndJoined, "signer_not_allowed", 4},
      {"runner of a family left, the record's epoch unknown", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, left, "signer_not_allowed", std::nullopt},
      {"runner of a family left, its departure's epoch not noted", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, leftWithoutEpoch, "signer_not_allowed"},
      {"runner of a family never left, another family left", personalSpace, runner(runnerEnrollment),
       Family{familyState()}, leftAnother, "signer_not_allowed"},
      {"device with family state", familyId, device(deviceKeyId), Family{familyState()}, member,
       "list_state_unknown"},
      {"runner with account state", familyId, runner(runnerEnrollment), Account{accountState()}, member,
       "list_state_unknown"},
      {"runner with departed state", familyId, runner(runnerEnrollment), Departed{accountState()}, member,
       "list_state_unknown"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      const ListBytes key = records.signingKey(c.space, c.signer, c.state, c.reader, c.epoch);
      // Compares with both known keys, so returning the wrong signer's key is reported by name. No
      // case expects "key:other".
      got = key == deviceEd ? "key:device" : key == runnerEd ? "key:runner" : "key:other";
    } catch (const RecordSignatureException& e) {
      got = std::string(code(e.error()));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// The whole read path for each kind of signer: the key found verifies what the signer wrote.
TEST_F(SigningKeyRulesTest, ResolvedKeysVerifyWhatTheirSignersWrote) {
  const RecordReader reader{familyId, {account}};
  // The text form of familyId, fifteen bytes of c0 and then 01. The header and the id passed to
  // signingKey have to name the same space.
  const SpaceRecordContext familyContext(
      "c0c0c0c0-c0c0-c0c0-c0c0-c0c0c0c0c001", kObject, SpaceRecordKind::NOTE, 1, 1, std::nullopt);
  const Bytes familyHeader = cipher.header(familyContext);
  struct Case {
    const char* name;
    RecordSigner signer;
    SignerListState state;
    Bytes secretKey;
  };
  // Member and departed device use the same key and differ just in the kind of state, so both
  // paths must end at the same public key.
  const std::vector<Case> cases{
      {"member device", device(deviceKeyId), signer_list_state::Account{accountState()},
       crypto->signSeedKeypair(Bytes(32, 7)).secretKey},
      {"departed device", device(deviceKeyId), signer_list_state::Departed{accountState()},
       crypto->signSeedKeypair(Bytes(32, 7)).secretKey},
      {"runner", runner(runnerEnrollment), signer_list_state::Family{familyState()},
       crypto->signSeedKeypair(Bytes(32, 60)).secretKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes inner = records.wrap(familyHeader, c.signer, payload, c.secretKey);
    SignedRecord signed_ = records.decode(inner);
    // The signer comes from the decoded record and not from the case, as a reader would have it.
    // At this point it is still a claim; verify confirms it with the key found.
    const ListBytes key = records.signingKey(familyId, signed_.signer, c.state, reader);
    EXPECT_EQ(records.verify(familyHeader, signed_, key), payload);
  }
}

TEST(RecordSignatureVocabularyTest, CodesTextsAndExceptionKind) {
  // These values are written into the record at offset 4, so changing them would make records that
  // are already stored unreadable.
  EXPECT_EQ(code(RecordAuthor::DEVICE), 1);
  EXPECT_EQ(code(RecordAuthor::RUNNER), 2);
  // The author fixes which list must vouch for the key. decode applies the same pairing when it
  // refuses a device with a family list.
  EXPECT_EQ(listKind(RecordAuthor::DEVICE), ListKind::ACCOUNT);
  EXPECT_EQ(listKind(RecordAuthor::RUNNER), ListKind::FAMILY);
  const std::vector<std::pair<RecordSignatureError, std::string>> codes{
      {RecordSignatureError::RECORD_FORMAT, "record_format"},
      {RecordSignatureError::SIGNER_UNKNOWN, "signer_unknown"},
      {RecordSignatureError::LIST_STATE_UNKNOWN, "list_state_unknown"},
      {RecordSignatureError::SIGNER_NOT_ALLOWED, "signer_not_allowed"},
      {RecordSignatureError::BAD_SIGNATURE, "bad_signature"},
  };
  for (const auto& [error, text] : codes) {
    EXPECT_EQ(code(error), text);
    const RecordSignatureException e(error);
    EXPECT_EQ(std::string(e.what()), text);
    // Code that handles the platform's general state error also catches a record refusal, so the
    // base class is part of what callers can rely on.
    EXPECT_NE(dynamic_cast<const platform::IllegalStateError*>(&e), nullptr);
  }
  const RecordSigner signer{RecordAuthor::RUNNER, ListBytes(Bytes{1}), ListBytes(Bytes{2}), Head{1, 2, ListBytes(Bytes{3})}};
  EXPECT_EQ(platform::toText(signer),
            "RecordSigner(author=RUNNER, keyId=01, listId=02, head=Head(incarnation=1, seq=2, hash=03))");
  EXPECT_EQ(platform::toText(SignerListState(signer_list_state::Family{FamilyState{}})),
            "Family(state=FamilyState(members=[], runner=null, extensions=[]))");
  // A decoded record holds plaintext, so its text form shows no field at all, not even for an
  // empty record.
  EXPECT_EQ(platform::toText(SignedRecord{}), "SignedRecord(REDACTED)");
}

}  // namespace
}  // namespace vorla::encryption::space_record_signature_test
