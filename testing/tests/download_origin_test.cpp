/*
 * Sends real HTTP requests to the scripted download origin and checks both what the client
 * receives and what the origin logs for each path. One test covers regular answers (whole files,
 * ranges, entity tags), the other faults that are set before the request they spoil. Expected
 * bodies come from the origin's own byte generator, so no file is stored.
 */
#include "testing/download/download_origin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/http/http_client.hpp"

namespace vorla::localservices::download_origin_test {
namespace {

using namespace std::chrono_literals;

// The offset is a position in the served file, so the expected bytes of a range can be made
// without the bytes before it.
std::string generated(std::int64_t offset, std::size_t size, int version) {
  std::string bytes(size, '\0');
  DownloadOrigin::fillBytes(bytes.data(), offset, size, version);
  return bytes;
}

platform::HttpResponse get(DownloadOrigin& origin, const std::string& path, platform::HttpHeaders headers = {}) {
  platform::HttpClient client(platform::HttpClientConfig{.requestTimeout = 20s});
  return client.execute({.url = origin.url(path), .headers = std::move(headers)});
}

TEST(DownloadOrigin, ServesWholeFilesSingleRangesAndHonoursIfRange) {
  DownloadOrigin origin;
  origin.serve("/m.bin", 200000);
  EXPECT_EQ(origin.entityTag("/m.bin"), "\"v1\"");

  auto whole = get(origin, "/m.bin");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, generated(0, 200000, 1));
  EXPECT_EQ(whole.header("ETag"), "\"v1\"");

  auto range = get(origin, "/m.bin", {{"Range", "bytes=70000-70009"}, {"If-Range", "\"v1\""}, {"Accept-Encoding", "identity"}});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.header("Content-Range"), "bytes 70000-70009/200000");
  EXPECT_EQ(range.header("Content-Length"), "10");
  EXPECT_EQ(range.body, generated(70000, 10, 1));

  // The tag becomes "v2", so the If-Range with "v1" no longer matches: the origin ignores the
  // one-byte range and sends all 200000 bytes.
  origin.changeVersion("/m.bin");
  auto stale = get(origin, "/m.bin", {{"Range", "bytes=0-0"}, {"If-Range", "\"v1\""}});
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.header("ETag"), "\"v2\"");
  EXPECT_EQ(stale.body, generated(0, 200000, 2));
  // Without this difference the body check above could not tell the versions apart.
  EXPECT_NE(generated(0, 200000, 1), generated(0, 200000, 2));

  auto requests = origin.requests("/m.bin");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].range, std::nullopt);
  EXPECT_EQ(requests[1].range, "bytes=70000-70009");
  EXPECT_EQ(requests[1].ifRange, "\"v1\"");
  EXPECT_EQ(requests[1].acceptEncoding, "identity");
  EXPECT_EQ(requests[1].status, 206);
  EXPECT_EQ(origin.awaitAnswerEnded("/m.bin", 1), true);

  origin.serve("/weak.bin", 10, EntityTagKind::Weak);
  EXPECT_EQ(get(origin, "/weak.bin").header("ETag"), "W/\"v1\"");
  // If-Range needs a strong match, so a weak tag gets the whole file even when it is the same.
  EXPECT_EQ(get(origin, "/weak.bin", {{"Range", "bytes=0-0"}, {"If-Range", "W/\"v1\""}}).status, 200);
  origin.serve("/untagged.bin", 10, EntityTagKind::None);
  EXPECT_EQ(get(origin, "/untagged.bin").header("ETag"), std::nullopt);
}

TEST(DownloadOrigin, ScriptedFaults) {
  DownloadOrigin origin;
  origin.serve("/m.bin", 1000);
  origin.faultRange("/m.bin", "bytes=0-0", {.etag = "\"other\"", .contentRange = "bytes */1000"});
  auto probe = get(origin, "/m.bin", {{"Range", "bytes=0-0"}});
  EXPECT_EQ(probe.header("ETag"), "\"other\"");
  EXPECT_EQ(probe.header("Content-Range"), "bytes */1000");
  // Spent after one use.
  EXPECT_EQ(get(origin, "/m.bin", {{"Range", "bytes=0-0"}}).header("Content-Range"), "bytes 0-0/1000");

  // Counted from one: two requests came before, so the next is the third.
  origin.faultRequest("/m.bin", 3, {.status = 503});
  EXPECT_EQ(get(origin, "/m.bin").status, 503);
  // The empty pattern matches a request without a Range header; "*" below matches it too.
  origin.faultRange("/m.bin", "", {.extraByte = true});
  auto extra = get(origin, "/m.bin");
  EXPECT_EQ(extra.body.size(), 1001u);
  EXPECT_EQ(extra.header("Content-Length"), std::nullopt);
  origin.faultRange("/m.bin", "", {.closeAfter = 999});
  EXPECT_EQ(get(origin, "/m.bin").body.size(), 999u);
  // This index counts from zero: the answer cut after 999 bytes is the fifth, and false says it
  // did not reach its end.
  EXPECT_EQ(origin.awaitAnswerEnded("/m.bin", 4), false);
  origin.faultRange("/m.bin", "bytes=0-0", {.emptyBody = true});
  auto empty = get(origin, "/m.bin", {{"Range", "bytes=0-0"}});
  EXPECT_EQ(empty.status, 206);
  EXPECT_EQ(empty.body, "");
  origin.faultRange("/m.bin", "*", {.status = 302, .location = "ftp://127.0.0.1/m.bin"});
  EXPECT_THROW(get(origin, "/m.bin"), platform::HttpRedirectError);
}

}  // namespace
}  // namespace vorla::localservices::download_origin_test
