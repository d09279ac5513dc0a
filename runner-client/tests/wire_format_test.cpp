/*
 * Checks what the runner client's parsers, validators and encoders accept and produce: the session
 * box, identity queries, gateway requests and replies, JSON and base64. The tests share no state
 * and can run in any order. Most set a valid input beside near misses that differ in one detail,
 * and stream the failing input into the message. Base64 is also compared with libsodium as a
 * reference.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "runner-client/internal/support/json_read.hpp"
#include "runner-client/internal/support/patterns.hpp"
#include "runner-client/internal/transport/envelope.hpp"
#include "runner-client/internal/transport/reply.hpp"
#include "testing/runner/gateway_fixture.hpp"

namespace vorla::runnerclient::wire_format_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

TEST(SessionBox, StructureChecks) {
  struct Case {
    std::string name;
    Bytes box;
    std::size_t limit;
    bool valid;
  };
  // Takes the box by value, so each row damages its own copy. The index is not checked and must
  // lie inside the box.
  auto altered = [](Bytes box, std::size_t at, std::uint8_t value) {
    box[at] = value;
    return box;
  };
  Bytes smallest = makeBox(242);
  Bytes shortFrame = smallest;
  shortFrame.pop_back();
  // The limit counts the frame alone: a 20480-byte header passes with a limit of 1024, while
  // frames of 1024 and 1025 bytes fall on either side of it. Bytes 0 to 2 are the magic, 3 the
  // version, 4 and 5 the header length with the high byte first. The header starts at 6, so behind
  // a 104-byte header the frame starts at 110 and its direction byte is at 114. The last two rows
  // end inside the length field and inside the header, so lengths must be checked before the bytes
  // are read.
  std::vector<Case> cases = {
      {"smallest", smallest, 65778, true},
      {"one byte short", shortFrame, 65778, false},
      {"largest header", makeBox(242, 20480), 1024, true},
      {"header 103", makeBox(242, 103), 65778, false},
      {"header 20481", makeBox(242, 20481), 65778, false},
      {"frame at limit", makeBox(1024), 1024, true},
      {"frame over limit", makeBox(1025), 1024, false},
      {"response direction", altered(makeBox(), 6 + 104 + 4, 2), 65778, false},
      {"request id differs", altered(makeBox(), 6, 0xEE), 65778, false},
      {"device key id differs", altered(makeBox(), 30, 0xEE), 65778, false},
      {"device public key differs", altered(makeBox(), 69, 0xEE), 65778, false},
      {"magic", altered(makeBox(), 0, 'X'), 65778, false},
      {"version", altered(makeBox(), 3, 2), 65778, false},
      {"frame magic", altered(makeBox(), 6 + 104, 'X'), 65778, false},
      {"too short", Bytes{'Q', 'S', 'B', 1, 0}, 65778, false},
      {"header longer than box", Bytes{'Q', 'S', 'B', 1, 0, 104, 0}, 65778, false},
  };
  for (const auto& c : cases) EXPECT_EQ(validEnvelope(c.box, c.limit), c.valid) << c.name;
}

TEST(IdentityQuery, Rules) {
  std::string id = "5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f";
  struct Case {
    std::string body;
    bool valid;
  };
  // The generation must be a JSON integer from 1 to 9223372036854775807, the largest signed 64-bit
  // value; the next row is one above it. The object holds exactly the two keys, the id is lower
  // case and not all zeros, and nothing may follow the object.
  for (const Case& c : std::vector<Case>{
           {R"({"family_id":")" + id + R"(","generation":1})", true},
           {R"({"family_id":")" + id + R"(","generation":9223372036854775807})", true},
           {R"({"family_id":")" + id + R"(","generation":9223372036854775808})", false},
           {R"({"family_id":")" + id + R"(","generation":0})", false},
           {R"({"family_id":")" + id + R"(","generation":-1})", false},
           {R"({"family_id":")" + id + R"(","generation":1.5})", false},
           {R"({"family_id":")" + id + R"(","generation":"1"})", false},
           {R"({"family_id":")" + id + R"(","generation":1,"x":1})", false},
           {R"({"family_id":")" + id + R"("})", false},
           {R"({"family_id":null,"generation":1})", false},
           {R"({"family_id":"00000000-0000-0000-0000-000000000000","generation":1})", false},
           {R"({"family_id":"5B1F3C9E-8D2A-4C6B-9E7F-1A2B3C4D5E6F","generation":1})", false},
           {R"({"family_id":")" + id + R"(","generation":1} {})", false},
       })
    EXPECT_EQ(validIdentityQuery(bytesOf(c.body)), c.valid) << c.body;
}

TEST(GatewayRequest, DecodingIsStrict) {
  auto decoded = decodeRequest(bytesOf(R"( {"body":"QQ==","endpoint":"e\u0041\/","operation":"op","operation":"last"} )"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->endpoint, "eA/");
  EXPECT_EQ(decoded->operation, "last");
  EXPECT_EQ(std::string(decoded->body.begin(), decoded->body.end()), "QQ==");
  // The texts include a high surrogate without its partner, a raw newline inside a string, a value
  // that is no string and a second value after the object.
  for (const char* bad : {"{", "{\"endpoint\":\"x\"", "{\"endpoint\":\"x\",}", "{\"endpoint\" \"x\"}", "{\"endpoint\":'x'}",
                          "{\"endpoint\":\"\\ud800\"}", "{\"endpoint\":\"a\nb\"}", "{\"endpoint\":[]}", "nul", "{} null"})
    EXPECT_FALSE(decodeRequest(bytesOf(bad))) << bad;
}

TEST(GatewayReply, KeysInOrderAndEmptyOnesLeftOut) {
  Reply all;
  all.body = SecretBytes{'h', 'i'};
  all.error = "e";
  all.stage = "s";
  all.stream = "id";
  all.waiting = true;
  all.done = true;
  // The third version is all zeros and therefore missing from the JSON below, although the minimum
  // itself is set.
  all.minimum = AppMinimum{{1, 2, 3}, 4, {0, 0, 0}};
  auto text = [](const SecretBytes& b) { return std::string(b.begin(), b.end()); };
  EXPECT_EQ(text(encodeReply(all)),
            R"({"body":"aGk=","error":"e","stage":"s","stream":"id","waiting":true,"done":true,"minimum":{"ios":[1,2,3],"android":4}})");
  // One non-zero part is enough to bring the version back, and it is written whole, zeros
  // included.
  all.minimum->macos = {0, 0, 1};
  all.body.reset();
  EXPECT_THAT(text(encodeReply(all)), ::testing::EndsWith(R"("android":4,"macos":[0,0,1]}})"));
  EXPECT_EQ(text(encodeReply(Reply{})), "{}");
}

TEST(Validators, IdsKeysTagsRepositoriesAndMediaTypes) {
  EXPECT_TRUE(validID("5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f"));
  // Still 36 characters long: the missing first hyphen is made up for by an extra digit at the
  // end, so a check of the length alone would let it pass.
  EXPECT_FALSE(validID("5b1f3c9e8d2a-4c6b-9e7f-1a2b3c4d5e6f0"));
  EXPECT_TRUE(validKey(std::string(64, 'f')));
  EXPECT_FALSE(validKey(std::string(63, 'f')));
  EXPECT_TRUE(validReleaseTag("v1.2.3-rc_1"));
  EXPECT_FALSE(validReleaseTag("-v1"));
  EXPECT_FALSE(validReleaseTag(std::string(129, 'a')));
  EXPECT_TRUE(validRepository("vorla-app/runner-host"));
  // An underscore is refused here, although the release tag above may contain one.
  EXPECT_FALSE(validRepository("vorla_app/runner"));
  EXPECT_FALSE(validRepository("a/"));
  // Parameters after the type are ignored if well formed, and case does not matter. A longer type
  // with the same beginning does not match, nor does one with a parameter that lacks its value.
  EXPECT_TRUE(mediaTypeIs("application/json; charset=utf-8", "application/json"));
  EXPECT_TRUE(mediaTypeIs("Application/JSON", "application/json"));
  EXPECT_FALSE(mediaTypeIs("application/jsonx", "application/json"));
  EXPECT_FALSE(mediaTypeIs("application/json; charset", "application/json"));
  EXPECT_FALSE(mediaTypeIs("", "application/json"));
}

TEST(StrictJson, DuplicatesDepthAndTopLevelKeys) {
  // The repeated key sits in the inner object, so the option has to reach every level.
  EXPECT_THROW(readOneValue(R"({"a":{"b":1,"b":2}})", {.rejectDuplicateKeys = true}), JsonRejected);
  EXPECT_NO_THROW(readOneValue(R"({"a":{"b":1,"c":2}})", {.rejectDuplicateKeys = true}));
  // Nesting this deep must end in a rejection and not exhaust the stack.
  EXPECT_THROW(readOneValue(std::string(100000, '[') + std::string(100000, ']')), JsonRejected);
  EXPECT_THROW(readOneValue("1 2"), JsonRejected);
  EXPECT_TRUE(uniqueTopLevelKeys(R"({"a":{"x":1,"x":2},"b":[1,"}"]})"));
  EXPECT_FALSE(uniqueTopLevelKeys(R"({"a":1,"\u0061":2})"));
  EXPECT_FALSE(uniqueTopLevelKeys("[1]"));
}

TEST(Base64, StrictDecoding) {
  Bytes out;
  EXPECT_TRUE(decodeBase64Strict("QQ==", out));
  EXPECT_EQ(out, Bytes{'A'});
  // The output still holds the A from the call before, so decoding must replace the content and
  // not append to it.
  EXPECT_TRUE(decodeBase64Strict("", out));
  EXPECT_TRUE(out.empty());
  // In QR== the last letter sets bits that belong to no byte; accepting it would give the same
  // byte two spellings. Q-_= uses the URL alphabet.
  for (const char* bad : {"QQ", "QR==", "Q Q=", "QQ=", "QQ==QQ==", "Q-_="}) EXPECT_FALSE(decodeBase64Strict(bad, out)) << bad;
}

// Our codec must accept and produce exactly what libsodium's strict, padded form does.
TEST(Base64, AgreesWithLibsodium) {
  // The result is 1 when the library was already initialised and negative only on failure.
  ASSERT_GE(sodium_init(), 0);
  auto sodiumDecode = [](const std::string& text, Bytes& out) {
    out.assign(text.size() / 4 * 3 + 3, 0);
    std::size_t length = 0;
    const char* end = nullptr;
    int rc = sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                               sodium_base64_VARIANT_ORIGINAL);
    // Given an end pointer, libsodium stops at the first character it cannot use and may still
    // report success, so the end must be compared with the end of the text.
    bool ok = rc == 0 && end == text.data() + text.size() && (text.size() % 4 == 0);
    // A refused text leaves an empty output, which lets the caller compare both outputs whether or
    // not the text was accepted.
    out.resize(ok ? length : 0);
    return ok;
  };
  Bytes bytes(700);
  randombytes_buf(bytes.data(), bytes.size());
  // Takes each length from 0 to 70, then 227, 384, 541 and 698, which covers all three remainders
  // modulo 3 and so each padding form, for short and long inputs.
  for (std::size_t n = 0; n <= bytes.size(); n += n < 70 ? 1 : 157) {
    std::span<const std::uint8_t> part(bytes.data(), n);
    std::string expected(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(expected.data(), expected.size(), part.data(), n, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length of libsodium counts the terminating zero, which is no part of the text.
    expected.pop_back();
    ASSERT_EQ(encodeBase64(part), expected) << n;
    // Starts with one character to show that appending keeps what is already there.
    SecretBytes appended{'{'};
    appendBase64(appended, part);
    ASSERT_EQ(asText(appended), "{" + expected) << n;
    Bytes decoded;
    ASSERT_TRUE(decodeBase64Strict(expected, decoded)) << expected;
    ASSERT_EQ(decoded, Bytes(part.begin(), part.end()));
  }
  // Every byte value at every position of texts ending in each padding form. libsodium reads
  // any byte above 127 as "/"; those are not base64 and are refused.
  for (std::string sample : {"QUJDREVG", "QUJDREU=", "QUJDRA=="}) {
    for (std::size_t at = 0; at < sample.size(); ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string text = sample;
        text[at] = static_cast<char>(value);
        Bytes ours, theirs;
        bool accepted = decodeBase64Strict(text, ours);
        if (value > 127) {
          ASSERT_FALSE(accepted) << sample << " " << at << " " << value;
          ASSERT_TRUE(ours.empty());
          continue;
        }
        ASSERT_EQ(accepted, sodiumDecode(text, theirs)) << sample << " " << at << " " << value;
        ASSERT_EQ(ours, theirs) << sample << " " << at << " " << value;
      }
    }
  }
}

TEST(Base64, LongTextsRejectAStrayCharacterAnywhere) {
  Bytes bytes(1000, 0xA5);
  std::string text = encodeBase64(bytes);
  // 1000 bytes encode to 1336 characters. The last place tried is 1331, just before the final
  // group of four, so a stray equals sign never lands where padding is allowed.
  for (std::size_t at : {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{700}, text.size() - 5}) {
    for (char stray : {'=', '-', '\0', static_cast<char>(0xC3)}) {
      std::string broken = text;
      broken[at] = stray;
      Bytes out;
      EXPECT_FALSE(decodeBase64Strict(broken, out)) << at << " " << int(stray);
      EXPECT_TRUE(out.empty());
    }
  }
  Bytes out;
  ASSERT_TRUE(decodeBase64Strict(text, out));
  EXPECT_EQ(out, bytes);
}

TEST(GatewayRequestDecoding, EscapesBetweenPlainRuns) {
  auto decoded = decodeRequest(asBytes(R"({"operation":"com\u006dand","body":"QUJD\/REVG\"","endpoint":"\thost"})"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->operation, "command");
  // Only the JSON escapes are resolved. The result is not valid base64, yet the request decodes,
  // because the body is not checked here.
  EXPECT_EQ(asText(decoded->body), "QUJD/REVG\"");
  EXPECT_EQ(decoded->endpoint, "\thost");
  EXPECT_FALSE(decodeRequest(asBytes(R"({"body":"unterminated)")));
  EXPECT_FALSE(decodeRequest(asBytes("{\"body\":\"raw\ncontrol\"}")));
}

TEST(GatewayRequestDecoding, ARunEndsAtAnyPlaceInAWord) {
  // Runs are scanned eight bytes at a time: the quote, escape or control character that ends
  // one is found at every offset, with bytes above 0x7F around it.
  for (std::size_t before = 0; before < 20; ++before) {
    SCOPED_TRACE(before);
    const std::string head(before, 'A');
    // Two bytes above 0x7F follow the stop directly, and the 17 letters keep further whole words
    // behind it.
    const std::string tail = "\xC3\xA9" + std::string(17, 'z');
    auto escaped = decodeRequest(asBytes("{\"body\":\"" + head + "\\\"" + tail + "\"}"));
    ASSERT_TRUE(escaped);
    EXPECT_EQ(asText(escaped->body), head + "\"" + tail);
    auto ended = decodeRequest(asBytes("{\"operation\":\"" + head + "\",\"endpoint\":\"" + tail + "\"}"));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->operation, head);
    EXPECT_FALSE(decodeRequest(asBytes("{\"body\":\"" + head + "\x1f" + tail + "\"}")));
    // The zero byte is built as a string of length one, since a literal would end at it and add
    // nothing.
    EXPECT_FALSE(decodeRequest(asBytes("{\"body\":\"" + head + std::string(1, '\0') + tail + "\"}")));
  }
}

}  // namespace
}  // namespace vorla::runnerclient::wire_format_test
