/*
 * Drives the gateway's stream_open, stream_next and stream_close operations against a host that
 * plays a scripted progress stream. A test scripts the stream first, opens it, then polls with the
 * returned id until a reply carries no frame. Between them the tests fix the order of frames, how
 * faults end a stream, the limits on frames, open streams and lifetime, and what a reply says once
 * a stream is over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner-client/internal/support/patterns.hpp"
#include "testing/runner/gateway_fixture.hpp"

namespace vorla::runnerclient::stream_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

using nlohmann::json;

class StreamTest : public GatewayFixture {
 protected:
  // A failed open is reported but doesn't stop the test; the id is then empty and the steps after
  // it fail too.
  std::string open() {
    auto reply = call("stream_open", makeBox());
    EXPECT_TRUE(reply.contains("stream")) << reply.dump();
    return reply.value("stream", "");
  }
  // Polls until something other than "waiting" arrives (bounded).
  json next(const std::string& id) {
    for (int i = 0; i < 200; ++i) {
      auto reply = call("stream_next", bytesOf(id));
      if (!reply.contains("waiting")) return reply;
    }
    // An answer that the gateway doesn't give in these tests, so a stream that never moves shows
    // up as a mismatch and not as a hang.
    return json({{"gave_up", true}});
  }
  // Collects replies up to and including the first without a body, so the last element tells how
  // the stream ended.
  std::vector<json> drain(const std::string& id) {
    std::vector<json> out;
    for (int i = 0; i < 1000; ++i) {
      out.push_back(next(id));
      if (!out.back().contains("body")) break;
    }
    return out;
  }
  // Frames become their text and other replies their JSON, so one list can state both the frames
  // and the ending.
  static std::vector<std::string> words(const std::vector<json>& replies) {
    std::vector<std::string> out;
    for (const auto& r : replies) out.push_back(r.contains("body") ? text(bodyOf(r)) : r.dump());
    return out;
  }
};

TEST_F(StreamTest, FramesArriveInOrderThenDone) {
  // Two frames share a chunk and the third has its own: frames must be found by their length, not
  // by chunk borders.
  host.scriptStream({.chunks = {frame("one") + frame("two"), frame("three")}});
  std::string id = open();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_TRUE(isLowerHex(id, 32));
  EXPECT_THAT(words(drain(id)), ::testing::ElementsAre("one", "two", "three", R"({"done":true})"));
  // A finished stream goes on saying done until it is closed; after that its id is unknown.
  EXPECT_EQ(next(id), json({{"done", true}}));
  auto seen = host.requests("/progress-stream");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].accept, "application/vnd.vorla.runner-stream");
  EXPECT_EQ(seen[0].contentType, "application/octet-stream");
  EXPECT_EQ(call("stream_close", bytesOf(id)), json({{"done", true}}));
  EXPECT_EQ(call("stream_next", bytesOf(id)), json({{"error", "unavailable"}}));
}

TEST_F(StreamTest, FaultsOfTheAnswerEndTheStreamAfterTheFramesBeforeThem) {
  std::string three = frame("a") + frame("b") + frame("c");
  // The explicit length is needed, as a plain C string would stop at the first zero byte.
  std::string lengthZero("\0\0\0\0", 4);
  std::string tooLong("\x00\x20\x00\xF3", 4);  // 2,097,395
  struct Case {
    StreamScript script;
    std::vector<std::string> expected;
  };
  // The frame faults are a length cut after two of its four bytes, a frame that promises 5 bytes
  // and brings 2, a zero length and one that is too long. A wrong content type fails before the
  // first frame, good as the frames are, and a refused status becomes an error of its own.
  std::vector<Case> cases = {
      {{.chunks = {three + std::string("\0\0", 2)}, .ending = StreamEnding::Cut},
       {"a", "b", "c", R"({"error":"protocol"})"}},
      {{.chunks = {three + std::string("\0\0", 2)}}, {"a", "b", "c", R"({"error":"protocol"})"}},
      {{.chunks = {three + std::string("\0\0\0\x05xy", 6)}, .ending = StreamEnding::Cut},
       {"a", "b", "c", R"({"error":"protocol"})"}},
      {{.chunks = {frame("a") + lengthZero}}, {"a", R"({"error":"protocol"})"}},
      {{.chunks = {frame("a") + tooLong}}, {"a", R"({"error":"protocol"})"}},
      {{.contentType = "application/octet-stream", .chunks = {three}}, {R"({"error":"protocol"})"}},
      {{.status = 429}, {R"({"error":"busy"})"}},
      {{.status = 401}, {R"({"error":"authorization"})"}},
      {{.status = 404}, {R"({"error":"unavailable"})"}},
      {{.chunks = {}}, {R"({"done":true})"}},
  };
  for (const auto& c : cases) {
    host.scriptStream(c.script);
    std::string id = open();
    EXPECT_THAT(words(drain(id)), ::testing::ElementsAreArray(c.expected));
    // The error is given once; the next poll says done.
    EXPECT_EQ(next(id), json({{"done", true}}));
    call("stream_close", bytesOf(id));
  }
}

TEST_F(StreamTest, TheFrameLimitEndsTheStream) {
  std::string frames;
  // Frames f0 to f255 all arrive, and reply 257 is the error, although the host ends its answer
  // properly.
  for (int i = 0; i < 256; ++i) frames += frame("f" + std::to_string(i));
  host.scriptStream({.chunks = {frames}});
  std::string id = open();
  auto replies = drain(id);
  ASSERT_EQ(replies.size(), 257u);
  EXPECT_EQ(text(bodyOf(replies[255])), "f255");
  EXPECT_EQ(replies.back(), json({{"error", "protocol"}}));
}

TEST_F(StreamTest, IdleStreamSaysWaitingAndRegistryHoldsFour) {
  host.scriptStream({.chunks = {frame("first")}, .ending = StreamEnding::Stall});
  std::vector<std::string> ids;
  // Four stalled streams fill the registry, so the fifth open is refused until one is closed.
  for (int i = 0; i < 4; ++i) ids.push_back(open());
  EXPECT_EQ(call("stream_open", makeBox()), json({{"error", "unavailable"}}));
  EXPECT_EQ(text(bodyOf(next(ids[0]))), "first");
  EXPECT_EQ(call("stream_next", bytesOf(ids[0])), json({{"waiting", true}}));
  EXPECT_EQ(call("stream_close", bytesOf(ids[1])), json({{"done", true}}));
  // Closing twice is no error, so a caller may repeat a close.
  EXPECT_EQ(call("stream_close", bytesOf(ids[1])), json({{"done", true}}));
  std::string fifth = open();
  EXPECT_FALSE(fifth.empty());
  // Ends the stalled answers, which wait on the host without a time limit, before the fixture is
  // torn down.
  host.release();
}

TEST_F(StreamTest, StreamIdsAndBodiesAreChecked) {
  // An id of the wrong length is a protocol error, while a well-formed one that nobody holds is
  // unavailable.
  EXPECT_EQ(call("stream_next", Bytes(31, 'a')), json({{"error", "protocol"}}));
  EXPECT_EQ(call("stream_next", Bytes(33, 'a')), json({{"error", "protocol"}}));
  EXPECT_EQ(call("stream_next", Bytes(32, 'a')), json({{"error", "unavailable"}}));
  EXPECT_EQ(call("stream_close", Bytes(32, 'a')), json({{"done", true}}));
  Bytes box = makeBox();
  box[6] ^= 1;  // request id in the header differs from the frame's
  EXPECT_EQ(call("stream_open", box), json({{"error", "protocol"}}));
  // The bad box is refused before anything reaches the host.
  EXPECT_TRUE(host.requests("/progress-stream").empty());
}

TEST_F(StreamTest, ExpiredStreamIsUnavailable) {
  auto s = settings();
  s.streamLifetime = std::chrono::milliseconds(300);
  // Set directly, and before the first call, because gateway() builds one with the default
  // settings if none exists.
  gateway_ = std::make_unique<Gateway>(s);
  host.scriptStream({.chunks = {frame("x")}, .ending = StreamEnding::Stall});
  std::string id = open();
  json reply;
  for (int i = 0; i < 100; ++i) {
    reply = call("stream_next", bytesOf(id));
    if (reply.contains("error")) break;
  }
  EXPECT_EQ(reply, json({{"error", "unavailable"}}));
  // And stays so once its reader has wound down (its final result lost to the expiry).
  EXPECT_EQ(call("stream_next", bytesOf(id)), json({{"error", "unavailable"}}));
  // An ended stream holds no place, whether or not its reaper has run: four more streams open.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(call("stream_open", makeBox()).contains("stream")) << i;
  host.release();
}

TEST_F(StreamTest, RotatedKeyGivesKeyChangedAsTheStreamResult) {
  host.scriptStream({.chunks = {frame("x")}});
  // Lets the gateway deal with the host under its first key, so that the rotated one counts as a
  // change.
  call("warm", makeBox());
  host.rotateKey();
  // Opening still succeeds; the changed key comes out as the stream's first result.
  std::string id = open();
  EXPECT_EQ(next(id), json({{"error", "key_changed"}}));
  EXPECT_EQ(next(id), json({{"done", true}}));
}

}  // namespace
}  // namespace vorla::runnerclient::stream_test
