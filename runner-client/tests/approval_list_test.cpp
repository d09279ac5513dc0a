/*
 * Checks that signed approved-release lists are verified, or refused with the right fault, and
 * that RFC 3339 times are parsed exactly. Ordinary lists are signed by the scheme itself; input it
 * would refuse to sign is put together from raw JSON text and signed by hand. An introduction
 * places a whole earlier envelope inside the next one, so trust can run from the anchor to a later
 * signer. The fixture holds the scheme and the anchor key that the tests sign with and verify
 * against.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner-client/internal/approval/approval.hpp"
#include "runner-client/internal/support/fault.hpp"
#include "testing/runner/publisher.hpp"

namespace vorla::runnerclient::approval_list_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

using nlohmann::json;

// Catches RunnerFault alone; any other exception goes on to GoogleTest and fails the test there.
// When nothing is thrown the failure is recorded first, and the value returned merely completes
// the function.
Fault faultOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const RunnerFault& f) {
    return f.fault();
  }
  ADD_FAILURE() << "no failure";
  return Fault::Request;
}

class ApprovalListTest : public ::testing::Test {
 protected:
  Scheme scheme = Scheme::v2();
  // GoogleTest builds the fixture anew for each test, so no two tests share an anchor.
  SigningKey anchor = SigningKey::generate();

  // An envelope whose document is the given JSON text, signed by `key`.
  Bytes envelopeOf(const std::string& payload, const SigningKey& key, const std::string& introduction = "") {
    // The signature covers the signing context followed by the raw document text, not its base64
    // form.
    std::string message = scheme.signingContext() + payload;
    Bytes signature(64);
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.secretKey.data());
    std::string out = R"({"format":"vorla.approved-releases.v2","payload":")" + encodeBase64(asBytes(payload)) +
                      R"(","signature":")" + encodeBase64(signature) + "\"";
    // The introduction goes in as a JSON object, not as quoted text, so the closing brace has to
    // wait until after it.
    if (!introduction.empty()) out += ",\"introduction\":" + introduction;
    return bytesOf(out + "}");
  }

  std::string documentJson(const std::string& approvedMinimum = R"({"ios":[1,0,0],"android":1})",
                           const std::string& extra = "") {
    // Written as text so that cases can hold spellings a JSON library would not produce, such as a
    // repeated key or the number 07.
    return R"({"version":1,"issued_at":"2026-12-01T10:00:00.5+02:00","approved":[{"tag":"v1","digest":")" + kRunnerDigest +
           R"(","minimum_app":)" + approvedMinimum + R"(}],"revoked":[],"router":{"repo":"a/b","approved":[],"revoked":[]})" +
           extra + "}";
  }

  // A chain of `introductions` keys from the anchor; returns the envelope of the last signer.
  Bytes chained(int introductions, std::vector<SigningKey>& keys) {
    // With two introductions, version 1 is signed by the anchor and names key 1, version 2 is
    // signed by key 1 and names key 2, and version 3 is signed by key 2 and names nobody. Versions
    // have to rise along the way, and each envelope contains the one before it.
    keys = {anchor};
    Bytes envelope;
    for (int i = 0; i <= introductions; ++i) {
      auto doc = sampleDocument(static_cast<std::uint64_t>(i + 1));
      if (i < introductions) {
        keys.push_back(SigningKey::generate());
        doc.successorKey = keys.back().publicBase64();
      }
      envelope = i == 0 ? scheme.sign(doc, keys[0].secretKey)
                        : scheme.sign(doc, keys[static_cast<std::size_t>(i)].secretKey, std::span<const std::uint8_t>(envelope));
    }
    return envelope;
  }
};

TEST_F(ApprovalListTest, AnchorSignedListVerifiesAndAnswersQueries) {
  // Digest b is both approved and revoked. Revocation wins: it is not approved and has no minimum
  // either.
  auto doc = sampleDocument(3, {kRunnerDigest, digestOf('b')}, {digestOf('b')});
  auto verified = scheme.verify(scheme.sign(doc, anchor.secretKey), anchor.publicKey);
  EXPECT_EQ(verified.document, doc);
  EXPECT_EQ(verified.chain, std::vector<Bytes>{anchor.publicKey});
  EXPECT_TRUE(verified.approves(kRunnerDigest));
  EXPECT_FALSE(verified.approves(digestOf('b')));
  EXPECT_TRUE(verified.revokes(digestOf('b')));
  EXPECT_FALSE(verified.minimum(digestOf('b')));
  EXPECT_EQ(verified.minimum(kRunnerDigest), (AppMinimum{{2, 1, 0}, 7, {14, 2, 1}}));
  EXPECT_TRUE(verified.trusts(anchor.publicKey));
  EXPECT_EQ(scheme.signingContext().size(), 27u);
  EXPECT_EQ(scheme.format().size(), 26u);
}

TEST_F(ApprovalListTest, IntroductionChainsOfUpToThreeKeysVerify) {
  std::vector<SigningKey> keys;
  // The chain counts the anchor, so three introductions give four keys.
  auto three = scheme.verify(chained(3, keys), anchor.publicKey);
  EXPECT_EQ(three.chain.size(), 4u);
  EXPECT_EQ(three.signer, keys[3].publicKey);
  EXPECT_TRUE(three.trusts(keys[1].publicKey));
  // Each signature in the longer chain is genuine; it is refused for its length alone, with the
  // same fault as a bad signature.
  EXPECT_EQ(faultOf([&] { scheme.verify(chained(4, keys), anchor.publicKey); }), Fault::ListSignatureInvalid);
}

TEST_F(ApprovalListTest, SignatureFailures) {
  auto other = SigningKey::generate();
  EXPECT_EQ(faultOf([&] { scheme.verify(scheme.sign(sampleDocument(1), other.secretKey), anchor.publicKey); }),
            Fault::ListSignatureInvalid);
  // An anchor one byte short of a key is reported as a signature fault too.
  EXPECT_EQ(faultOf([&] { scheme.verify(scheme.sign(sampleDocument(1), anchor.secretKey), Bytes(31)); }),
            Fault::ListSignatureInvalid);
}

TEST_F(ApprovalListTest, IntroducedVersionMustExceedItsIntroduction) {
  auto successor = SigningKey::generate();
  auto first = sampleDocument(2);
  first.successorKey = successor.publicBase64();
  Bytes intro = scheme.sign(first, anchor.secretKey);
  // Version 2 introduced by version 2 does not rise, so signing stops it.
  EXPECT_THROW(scheme.sign(sampleDocument(2), successor.secretKey, std::span<const std::uint8_t>(intro)), std::invalid_argument);
  // Hand-made, so the publisher's own check does not stop it.
  Bytes equal = envelopeOf(scheme.encodeDocument(sampleDocument(2)), successor, text(intro));
  // The successor's signature is valid here, so the fault is about the content and not the
  // signature.
  EXPECT_EQ(faultOf([&] { scheme.verify(equal, anchor.publicKey); }), Fault::ListMalformed);
  // Version 3 is high enough this time; what fails is a signer other than the successor the
  // introduction names.
  EXPECT_THROW(scheme.sign(sampleDocument(3), SigningKey::generate().secretKey, std::span<const std::uint8_t>(intro)),
               std::invalid_argument);
}

TEST_F(ApprovalListTest, MalformedLists) {
  struct Case {
    std::string name;
    Bytes envelope;
  };
  std::string doc = documentJson();
  // The second format key is inserted at index 1, just inside the opening brace, whereas faults in
  // a document are put in before signing and so carry a matching signature. Of the odd numbers, 07
  // is not JSON at all, while 7.0 is valid JSON but not written as a whole number.
  std::vector<Case> cases = {
      {"duplicate in envelope", bytesOf(text(envelopeOf(doc, anchor)).insert(1, R"("format":"x",)"))},
      {"duplicate in document", envelopeOf(documentJson(R"({"ios":[1,0,0],"android":1,"android":2})"), anchor)},
      {"no zone", envelopeOf(std::string(doc).replace(doc.find("+02:00"), 6, ""), anchor)},
      {"approved null", envelopeOf(R"({"version":1,"issued_at":"2026-12-01T10:00:00Z","approved":null,"revoked":[],"router":{"repo":"a/b","approved":[],"revoked":[]}})", anchor)},
      {"empty successor", envelopeOf(documentJson(R"({"ios":[1,0,0],"android":1})", R"(,"successor_key":"")"), anchor)},
      {"ios zero major", envelopeOf(documentJson(R"({"ios":[0,4,1],"android":1})"), anchor)},
      {"ios two numbers", envelopeOf(documentJson(R"({"ios":[1,2],"android":1})"), anchor)},
      {"android zero", envelopeOf(documentJson(R"({"ios":[1,0,0],"android":0})"), anchor)},
      {"android too big", envelopeOf(documentJson(R"({"ios":[1,0,0],"android":2100000001})"), anchor)},
      {"android leading zero", envelopeOf(documentJson(R"({"ios":[1,0,0],"android":07})"), anchor)},
      {"android fraction", envelopeOf(documentJson(R"({"ios":[1,0,0],"android":7.0})"), anchor)},
      {"missing minimum", envelopeOf(R"({"version":1,"issued_at":"2026-12-01T10:00:00Z","approved":[{"tag":"v1","digest":")" +
                                         kRunnerDigest + R"("}],"revoked":[],"router":{"repo":"a/b","approved":[],"revoked":[]}})",
                                     anchor)},
      {"unknown key", envelopeOf(documentJson(R"({"ios":[1,0,0],"android":1})", R"(,"extra":1)"), anchor)},
      {"bad format", bytesOf(text(envelopeOf(doc, anchor)).replace(12, 26, "vorla.approved-releases.v1"))},
  };
  std::string big = text(envelopeOf(doc, anchor));
  // Pads with spaces before the closing brace to exactly 65537 bytes, one more than 64 KiB: an
  // envelope of 600 bytes gets 64937. Spaces there are legal JSON, so size is all that is wrong.
  big.insert(big.size() - 1, std::string(65537 - big.size(), ' '));
  cases.push_back({"oversize", bytesOf(big)});
  for (const auto& c : cases)
    EXPECT_EQ(faultOf([&] { scheme.verify(c.envelope, anchor.publicKey); }), Fault::ListMalformed) << c.name;
}

TEST_F(ApprovalListTest, AcceptedDocumentVariants) {
  // An unknown key inside a minimum is ignored, though one at the top of the document is refused.
  // 2100000000 is the highest Android number taken, as 2100000001 fails among the malformed lists.
  for (const std::string& minimum : {std::string(R"({"ios":[1,0,0],"android":2100000000,"extra":"ignored"})"),
                                     std::string(R"({"ios":[1,0,0],"android":1,"macos":null})")}) {
    EXPECT_NO_THROW(scheme.verify(envelopeOf(documentJson(minimum), anchor), anchor.publicKey)) << minimum;
  }
  // A null successor counts as none, unlike the empty text, which is malformed.
  EXPECT_NO_THROW(scheme.verify(envelopeOf(documentJson(R"({"ios":[1,0,0],"android":1})", R"(,"successor_key":null)"), anchor),
                                anchor.publicKey));
  auto empty = sampleDocument(1, {});
  EXPECT_NO_THROW(scheme.verify(scheme.sign(empty, anchor.secretKey), anchor.publicKey));
}

TEST_F(ApprovalListTest, SameDigestTwiceNeedsTheSameMinimums) {
  auto doc = sampleDocument(1, {kRunnerDigest, kRunnerDigest});
  auto verified = scheme.verify(scheme.sign(doc, anchor.secretKey), anchor.publicKey);
  EXPECT_EQ(verified.minimum(kRunnerDigest), doc.approved[0].minimumApp);
  // The sample's Android minimum is 7, so the two entries for one digest now disagree. Signing
  // already refuses this, with a RunnerFault and not the std::invalid_argument used for a wrong
  // introduction.
  doc.approved[1].minimumApp->android = 8;
  EXPECT_EQ(faultOf([&] { scheme.sign(doc, anchor.secretKey); }), Fault::ListMalformed);
}

TEST_F(ApprovalListTest, Rfc3339Times) {
  // Counts are in microseconds, so .25 seconds is 250000 once the +01:00 offset has cancelled the
  // hour. A negative offset is added back: midnight at -00:30 is 00:30 UTC, 1800 seconds later.
  EXPECT_EQ(parseRfc3339("1970-01-01T00:00:00Z")->time_since_epoch().count(), 0);
  EXPECT_EQ(parseRfc3339("1970-01-01T01:00:00.25+01:00")->time_since_epoch().count(), 250000);
  EXPECT_EQ(parseRfc3339("2000-03-01T00:00:00-00:30")->time_since_epoch().count(), (951868800LL + 1800) * 1000000);
  // Refused in turn: no zone, a leap day in a common year, a space for the T, hour 24, a point
  // without digits, an offset without its colon.
  for (const char* bad : {"2026-12-01T10:00:00", "2026-02-29T10:00:00Z", "2026-12-01 10:00:00Z", "2026-12-01T24:00:00Z",
                          "2026-12-01T10:00:00.Z", "2026-12-01T10:00:00+0200"})
    EXPECT_FALSE(parseRfc3339(bad)) << bad;
  EXPECT_TRUE(parseRfc3339("2024-02-29T10:00:00Z"));
}

TEST_F(ApprovalListTest, WithoutMinimumsDropsThem) {
  auto bare = sampleDocument(1).withoutMinimums();
  EXPECT_FALSE(bare.approved[0].minimumApp);
  // The v1 scheme takes a list without minimums and returns it unchanged; v2 calls such a list
  // malformed.
  EXPECT_EQ(Scheme::v1().verify(Scheme::v1().sign(bare, anchor.secretKey), anchor.publicKey).document, bare);
}

}  // namespace
}  // namespace vorla::runnerclient::approval_list_test
