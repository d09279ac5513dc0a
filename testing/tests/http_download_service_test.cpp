// The downloader against the local download origin.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/lumar/downloads/download_errors.hpp"
#include "shared/lumar/downloads/http_download_service.hpp"
#include "testing/download/download_origin.hpp"

namespace vorla::localservices::http_download_service_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumar::DownloadConfiguration;
using lumar::DownloadProgress;
using lumar::HttpDownloadService;
using testing::ElementsAre;

constexpr std::int64_t k64MiB = 67108864;

// Polls with a real-time bound, for what no stream announces (a file on disk, a request seen).
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s) {
  // Measured on the steady clock, so the bound holds even in tests whose download runs on a
  // virtual clock.
  auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// A file sink whose positioned writes fail from a given offset on.
class FailingWriteSink : public lumar::AppleDownloadSink {
 public:
  explicit FailingWriteSink(std::int64_t failFrom) : failFrom_(failFrom) {}
  void writeAt(std::int64_t offset, std::span<const char> bytes, std::int32_t length) override {
    // Only the start of a write is compared with the limit; a piece that begins below it and runs
    // past it is still written.
    if (offset >= failFrom_) {
      throw platform::IllegalStateError("Could not write download bytes at offset " + std::to_string(offset));
    }
    // Earlier writes reach the disk as usual, so the test can check what is kept after the
    // failure.
    AppleDownloadSink::writeAt(offset, bytes, length);
  }

 private:
  std::int64_t failFrom_;
};

// One collection of a download on its own scope: every value it emits, published into a
// state stream the way the model library publishes its download state.
class Collection {
 public:
  Collection(lumar::IDownloadService& service, const std::string& url, const std::string& target, std::int64_t size,
             std::shared_ptr<platform::TimerClock> clock = nullptr)
      : scope_(platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, std::move(clock))) {
    // Started in the body and not in the initializer list, because the task uses the mutex, the
    // values and the state, which are declared after the scope. The service is held by reference
    // and must outlive the collection; the strings are copied.
    deferred_ = scope_.async([this, &service, url, target, size] {
      platform::collect(service.download(url, target, size), [this](const DownloadProgress& value) {
        {
          // The value joins the list before it is published, so whoever sees it in the state also
          // finds it in the list. The lock covers the list alone.
          std::lock_guard lock(mutex_);
          values_.push_back(value);
        }
        state_.set(value);
      });
    });
  }
  // Waits for the task to end, since it writes to members that are destroyed before the scope.
  ~Collection() { scope_.job()->cancelAndJoin(); }

  // The failure it ended with (null on success), within a bound.
  std::exception_ptr finish() {
    // A download that hangs becomes an ordinary failure with its own message, so the test fails
    // instead of blocking forever.
    if (!eventually([&] { return deferred_.isCompleted(); }, 60s)) return std::make_exception_ptr(std::runtime_error("still running"));
    try {
      // Rethrows what ended the task. A cancellation arrives this way too, which is why tests pass
      // the result to isCancellation.
      deferred_.await();
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  }
  // Only asks for the stop; finish() waits for it.
  void cancel() { scope_.cancel("Stopped by the test"); }
  std::vector<DownloadProgress> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  DownloadProgress state() const { return state_.value(); }

 private:
  platform::Scope scope_;
  platform::Deferred<void> deferred_;
  mutable std::mutex mutex_;
  std::vector<DownloadProgress> values_;
  // Starts at -1 of -1, which differs from a real first value such as 0 of 1000.
  platform::MutableStateStream<DownloadProgress> state_{DownloadProgress{-1, -1}};
};

std::string messageOf(const std::exception_ptr& failure) {
  // A missing failure gets a text of its own, so a test that expects success prints the real
  // message when it fails.
  return failure ? platform::messageOf(failure).value_or("<no message>") : "<success>";
}

// Gives each test its own directory, origin and HTTP client, with helpers that compare files and
// requests with what the origin generates. Test locals such as the downloader and its collections
// are gone before the fixture removes the directory.
class HttpDownloadServiceTest : public testing::Test {
 protected:
  HttpDownloadServiceTest() {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    root_ = fs::temp_directory_path() / ("downloads-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process that died earlier may have left a directory under the same id.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~HttpDownloadServiceTest() override { fs::remove_all(root_); }

  // In the configurations passed here the first number is how many ranges are fetched at once and
  // the second is the size of a range in bytes. With one worker the ranges are asked for in file
  // order, so tests can compare an exact list; with more they compare sets.
  std::unique_ptr<HttpDownloadService> service(DownloadConfiguration configuration,
                                               std::shared_ptr<lumar::IFileSink> sink = nullptr,
                                               std::chrono::milliseconds silence = 60s) {
    return std::make_unique<HttpDownloadService>(client_, configuration,
                                                 sink ? sink : std::make_shared<lumar::AppleDownloadSink>(), silence);
  }
  // The "models" directory is not created by the fixture, so a download has to create it.
  std::string target() const { return (root_ / "models" / "m.bin").string(); }
  std::string partial() const { return target() + ".part"; }

  // Whether the file holds exactly `size` bytes of the origin's `version`.
  static bool holdsFile(const std::string& path, std::int64_t size, int version = 1) {
    std::ifstream in(path, std::ios::binary);
    // The stream is tested first because file_size throws for a missing file.
    if (!in || static_cast<std::int64_t>(fs::file_size(path)) != size) return false;
    // Compares pieces of 1 MiB, so a large file is not held in memory: 67108865 bytes take 64 full
    // pieces and one of a single byte.
    std::vector<char> got(1 << 20), want(1 << 20);
    for (std::int64_t offset = 0; offset < size;) {
      auto piece = static_cast<std::size_t>(std::min<std::int64_t>(got.size(), size - offset));
      in.read(got.data(), static_cast<std::streamsize>(piece));
      DownloadOrigin::fillBytes(want.data(), offset, piece, version);
      if (!in || std::memcmp(got.data(), want.data(), piece) != 0) return false;
      offset += static_cast<std::int64_t>(piece);
    }
    return true;
  }
  static void writeGenerated(const std::string& path, std::int64_t size, int version = 1) {
    // Needed because a partial file is written before any download has made the directory.
    fs::create_directories(fs::path(path).parent_path());
    std::string bytes(static_cast<std::size_t>(size), '\0');
    DownloadOrigin::fillBytes(bytes.data(), 0, bytes.size(), version);
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a download opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The two metadata files belong to the two ways of downloading: ".meta" holds the tag of a
  // sequential partial, ".ranges.meta" the manifest of completed ranges.
  bool sideFilesGone() const {
    return !fs::exists(partial()) && !fs::exists(partial() + ".meta") && !fs::exists(partial() + ".ranges.meta");
  }
  static std::vector<std::string> ranges(const std::vector<OriginRequest>& requests) {
    std::vector<std::string> out;
    // A request without a Range header is listed as "whole".
    for (const auto& request : requests) out.push_back(request.range.value_or("whole"));
    return out;
  }
  static bool neverFalls(const std::vector<DownloadProgress>& values) {
    for (std::size_t i = 1; i < values.size(); ++i) {
      // Equal neighbours are allowed, and a list with fewer than two values passes.
      if (values[i].received < values[i - 1].received) return false;
    }
    return true;
  }

  DownloadOrigin origin_;
  fs::path root_;
  std::shared_ptr<platform::HttpClient> client_ = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{});
};

TEST_F(HttpDownloadServiceTest, ParallelDownloadInSegmentsWithExactHeaders) {
  // One byte more than a range holds, so the file needs a second range of exactly one byte: with
  // the probe that makes three requests.
  constexpr std::int64_t size = k64MiB + 1;
  origin_.serve("/m.bin", size);
  auto downloader = service(DownloadConfiguration(8, k64MiB, 1048576, 100));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), size);
  ASSERT_EQ(messageOf(collection.finish()), "<success>");

  auto requests = origin_.requests("/m.bin");
  ASSERT_EQ(requests.size(), 3u);
  // The probe asks for one byte to learn the tag and the total size. It has no If-Range because
  // nothing is stored yet; the ranges after it carry the tag it found.
  EXPECT_EQ(requests[0].range, "bytes=0-0");
  EXPECT_EQ(requests[0].ifRange, std::nullopt);
  // A compressed body would not line up with the byte offsets of the file.
  for (const auto& request : requests) EXPECT_EQ(request.acceptEncoding, "identity");
  // Two workers may ask in either order, so the ranges are compared as a set.
  std::set<std::string> rangeRequests{requests[1].range.value_or(""), requests[2].range.value_or("")};
  EXPECT_EQ(rangeRequests, (std::set<std::string>{"bytes=0-67108863", "bytes=67108864-67108864"}));
  EXPECT_EQ(requests[1].ifRange, "\"v1\"");
  EXPECT_EQ(requests[2].ifRange, "\"v1\"");

  EXPECT_TRUE(holdsFile(target(), size));
  EXPECT_TRUE(sideFilesGone());
  auto values = collection.values();
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.front(), (DownloadProgress{0, size}));
  EXPECT_EQ(values.back(), (DownloadProgress{size, size}));
  EXPECT_TRUE(neverFalls(values));
  EXPECT_EQ(collection.state(), (DownloadProgress{size, size}));
}

TEST_F(HttpDownloadServiceTest, ACancelledDownloadResumesWithTheCompletedRangesOnly) {
  origin_.serve("/m.bin", 1000);
  // The range 300-399 stops after 50 bytes until released; the other worker does the rest.
  origin_.faultRange("/m.bin", "bytes=300-399", {.holdAfter = 50});
  auto downloader = service(DownloadConfiguration(2, 100, 64, 100));
  {
    Collection first(*downloader, origin_.url("/m.bin"), target(), 1000);
    ASSERT_TRUE(origin_.server().waitHeld(1));
    // Nine of the ten ranges make 900 bytes; the 50 bytes received of the held range do not count.
    // Cancelling before this point would leave more ranges for the second run.
    ASSERT_TRUE(eventually([&] { return downloader->partialBytes(origin_.url("/m.bin"), target(), 1000) == 900; }));
    first.cancel();
    EXPECT_TRUE(platform::isCancellation(first.finish()));
  }
  // Released only after the first download has ended, so the held range cannot complete in it.
  origin_.server().release();
  EXPECT_FALSE(fs::exists(target()));
  origin_.server().clearLog();
  // Counted after the log is cleared, so the erase below drops exactly the entries still left from
  // the first run.
  const auto before = origin_.requests("/m.bin").size();

  Collection second(*downloader, origin_.url("/m.bin"), target(), 1000);
  ASSERT_EQ(messageOf(second.finish()), "<success>");
  auto requests = origin_.requests("/m.bin");
  requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
  // The interrupted range is fetched again from its start at 300, not from 350 where it stopped.
  EXPECT_THAT(ranges(requests), ElementsAre("bytes=0-0", "bytes=300-399"));
  // The tag stored by the first run goes with the probe, so a changed file would be noticed before
  // old and new bytes are mixed.
  EXPECT_EQ(requests[0].ifRange, "\"v1\"");
  auto values = second.values();
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.front(), (DownloadProgress{900, 1000}));
  EXPECT_EQ(values.back(), (DownloadProgress{1000, 1000}));
  EXPECT_TRUE(neverFalls(values));
  EXPECT_TRUE(holdsFile(target(), 1000));
  EXPECT_TRUE(sideFilesGone());
}

TEST_F(HttpDownloadServiceTest, AStrongSequentialPartialBecomesTheFirstCompletedRange) {
  origin_.serve("/m.bin", 1000);
  // These must be the origin's own bytes, because the finished file is compared from offset 0.
  writeGenerated(partial(), 250);
  lumar::AppleDownloadSink().writeMetadata(partial(), "\"v1\"");
  auto downloader = service(DownloadConfiguration(4, 300, 64, 100));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
  ASSERT_EQ(messageOf(collection.finish()), "<success>");
  auto requests = origin_.requests("/m.bin");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].ifRange, "\"v1\"");
  requests.erase(requests.begin());
  auto asked = ranges(requests);
  // The 250 bytes count as the completed range 0-249. The remaining 750 are cut into pieces of 300
  // from there, which leaves 150 for the last one.
  EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()),
            (std::set<std::string>{"bytes=250-549", "bytes=550-849", "bytes=850-999"}));
  EXPECT_EQ(collection.values().front(), (DownloadProgress{250, 1000}));
  EXPECT_TRUE(holdsFile(target(), 1000));
  EXPECT_TRUE(sideFilesGone());
}

TEST_F(HttpDownloadServiceTest, ACompleteManifestIsPromotedOnAWholeAnswerWithTheSameTag) {
  origin_.serve("/m.bin", 1000);
  writeGenerated(partial(), 1000);
  lumar::AppleDownloadSink sink;
  // Both ends of a range are included, so 0 to 999 covers all 1000 bytes and nothing is left to
  // fetch.
  lumar::writeManifest(sink, partial(),
                       lumar::RangeManifest{1, origin_.url("/m.bin"), 1000, {"ETag", "\"v1\""}, 100, {{0, 999}}});
  // The probe is answered with 200 instead of 206. The tag still matches, so the stored bytes
  // remain valid and the answer's body is not needed.
  origin_.faultRange("/m.bin", "bytes=0-0", {.wholeFile = true});
  auto downloader = service(DownloadConfiguration(4, 100, 64, 100));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
  ASSERT_EQ(messageOf(collection.finish()), "<success>");
  auto requests = origin_.requests("/m.bin");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].status, 200);
  EXPECT_EQ(requests[0].ifRange, "\"v1\"");
  // The same value appears twice: once for what was found at the start and once for the finished
  // file.
  EXPECT_THAT(collection.values(), ElementsAre(DownloadProgress{1000, 1000}, DownloadProgress{1000, 1000}));
  EXPECT_TRUE(holdsFile(target(), 1000));
  EXPECT_TRUE(sideFilesGone());
}

TEST_F(HttpDownloadServiceTest, AChangedTagDeletesThePartialsAndProbesAgain) {
  origin_.serve("/m.bin", 1000);
  writeGenerated(partial(), 400);
  lumar::AppleDownloadSink().writeMetadata(partial(), "\"v1\"");
  origin_.changeVersion("/m.bin");
  auto downloader = service(DownloadConfiguration(4, 500, 64, 100));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
  ASSERT_EQ(messageOf(collection.finish()), "<success>");
  auto requests = origin_.requests("/m.bin");
  ASSERT_GE(requests.size(), 2u);
  // The first probe carries the old tag and gets 200, which shows that the file changed. The
  // second goes without If-Range because the stored tag was deleted with the partial.
  EXPECT_EQ(requests[0].range, "bytes=0-0");
  EXPECT_EQ(requests[0].ifRange, "\"v1\"");
  EXPECT_EQ(requests[0].status, 200);
  EXPECT_EQ(requests[1].range, "bytes=0-0");
  EXPECT_EQ(requests[1].ifRange, std::nullopt);
  auto values = collection.values();
  ASSERT_GE(values.size(), 3u);
  // Progress may fall here: the 400 stored bytes are reported first and then given up, so this
  // test does not ask for rising values.
  EXPECT_EQ(values[0], (DownloadProgress{400, 1000}));
  EXPECT_EQ(values[1], (DownloadProgress{0, 1000}));
  EXPECT_EQ(values.back(), (DownloadProgress{1000, 1000}));
  // Compared with version 2 from offset 0, so a single leftover byte range of version 1 would fail
  // the check.
  EXPECT_TRUE(holdsFile(target(), 1000, 2));
  EXPECT_TRUE(sideFilesGone());
}

TEST_F(HttpDownloadServiceTest, ProbeAnswersWithoutUsableRangesGiveASequentialDownload) {
  struct Case {
    const char* name;
    EntityTagKind tag;
    OriginFault probeFault;
  };
  // Each case takes away something ranges depend on: a strong tag for If-Range, a total that is
  // known and equals the expected 1000, or the probe's one byte. For the first two the fault is
  // empty, since the tag alone decides.
  for (const auto& c : {Case{"weak-tag", EntityTagKind::Weak, {}}, Case{"no-tag", EntityTagKind::None, {}},
                        Case{"unknown-total", EntityTagKind::Strong, {.contentRange = "bytes 0-0/*"}},
                        Case{"other-total", EntityTagKind::Strong, {.contentRange = "bytes 0-0/999"}},
                        Case{"empty-body", EntityTagKind::Strong, {.emptyBody = true}}}) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/") + c.name;
    origin_.serve(path, 1000, c.tag);
    origin_.faultRange(path, "bytes=0-0", c.probeFault);
    auto downloader = service(DownloadConfiguration(4, 100, 64, 100));
    Collection collection(*downloader, origin_.url(path), target(), 1000);
    ASSERT_EQ(messageOf(collection.finish()), "<success>");
    EXPECT_THAT(ranges(origin_.requests(path)), ElementsAre("bytes=0-0", "whole"));
    EXPECT_EQ(collection.values().back(), (DownloadProgress{1000, 1000}));
    EXPECT_TRUE(holdsFile(target(), 1000));
    EXPECT_TRUE(sideFilesGone());
    // The cases share one target, so the finished file must go before the next case starts.
    downloader->deleteFinal(target());
  }
}

TEST_F(HttpDownloadServiceTest, ARangeAnsweredWholeFallsBackToASequentialDownloadFromZero) {
  origin_.serve("/m.bin", 1000);
  // The fourth range gets 200 with the full body. The service drops the ranges it already has and
  // asks once for the whole file; the ranges from 400 on are not requested.
  origin_.faultRange("/m.bin", "bytes=300-399", {.wholeFile = true});
  auto downloader = service(DownloadConfiguration(1, 100, 64, 1));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
  ASSERT_EQ(messageOf(collection.finish()), "<success>");
  EXPECT_THAT(ranges(origin_.requests("/m.bin")),
              ElementsAre("bytes=0-0", "bytes=0-99", "bytes=100-199", "bytes=200-299", "bytes=300-399", "whole"));
  auto values = collection.values();
  // The sequential transfer reports from 0 again.
  auto restart = std::find(values.begin() + 1, values.end(), DownloadProgress{0, 1000});
  // The search starts at the second value because the first is 0 of 1000 as well.
  EXPECT_NE(restart, values.end());
  EXPECT_EQ(values.back(), (DownloadProgress{1000, 1000}));
  EXPECT_TRUE(holdsFile(target(), 1000));
  EXPECT_TRUE(sideFilesGone());
}

TEST_F(HttpDownloadServiceTest, ARangeFailingWithA503IsTriedThreeTimesOnTheJobsClock) {
  origin_.serve("/m.bin", 200);
  // The fault is spent after three uses, one for each attempt. A fourth attempt would succeed and
  // the test would fail.
  origin_.faultRange("/m.bin", "bytes=100-199", {.status = 503}, 3);
  auto clock = std::make_shared<platform::VirtualClock>();
  auto downloader = service(DownloadConfiguration(1, 100, 64, 3600000));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 200, clock);
  auto seen = [&](std::size_t count) { return eventually([&] { return origin_.requests("/m.bin").size() >= count; }); };
  // The probe, the range 0-99 and the first try of 100-199.
  ASSERT_TRUE(seen(3));
  // The progress job's timer and the first retry wait.
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  // The first wait is 250 ms: nothing may be sent at 249, and the next millisecond brings the
  // fourth request.
  clock->advanceBy(249ms);
  EXPECT_EQ(origin_.requests("/m.bin").size(), 3u);
  clock->advanceBy(1ms);
  ASSERT_TRUE(seen(4));
  // The second wait must be registered before the clock moves; otherwise it would start from a
  // later time and not end after 500 ms.
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  clock->advanceBy(499ms);
  EXPECT_EQ(origin_.requests("/m.bin").size(), 4u);
  clock->advanceBy(1ms);
  auto failure = collection.finish();
  EXPECT_EQ(messageOf(failure), "Range request failed with HTTP 503");
  // Five requests: the probe, the good range and three tries of the failing one.
  EXPECT_EQ(origin_.requests("/m.bin").size(), 5u);
  // The first range stays recorded for the next attempt.
  EXPECT_EQ(downloader->partialBytes(origin_.url("/m.bin"), target(), 200), 100);
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(HttpDownloadServiceTest, RequestFailuresThatEndTheDownloadAtOnce) {
  origin_.serve("/m.bin", 1000);
  origin_.faultRange("/m.bin", "bytes=0-0", {.status = 404});
  auto downloader = service(DownloadConfiguration(4, 100, 64, 100));
  {
    Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
    auto failure = collection.finish();
    EXPECT_EQ(messageOf(failure), "Download request failed with HTTP 404");
    // A 404 is final, unlike a 503: the probe is sent once and no retry follows.
    EXPECT_EQ(origin_.requests("/m.bin").size(), 1u);
    // The starting value is emitted before the probe is answered, so even a download that fails at
    // once reports 0 of 1000.
    EXPECT_THAT(collection.values(), ElementsAre(DownloadProgress{0, 1000}));
  }
  // A 302 to ftp is refused (on every attempt of the probe).
  origin_.serve("/moved.bin", 1000);
  // Three uses, because a refused redirect is tried again like a failed range, with the same waits
  // of 250 and 500 ms.
  origin_.faultRange("/moved.bin", "*", {.status = 302, .location = "ftp://127.0.0.1/m.bin"}, 3);
  auto clock = std::make_shared<platform::VirtualClock>();
  Collection moved(*downloader, origin_.url("/moved.bin"), target(), 1000, clock);
  for (auto wait : {250ms, 500ms}) {
    // One timer is enough here: during the probe just the retry wait is pending.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(wait);
  }
  auto failure = moved.finish();
  // The null test comes first because rethrowing an empty exception pointer is undefined.
  EXPECT_TRUE(failure && [&] {
    try {
      std::rethrow_exception(failure);
    } catch (const platform::HttpRedirectError&) {
      return true;
    } catch (...) {
      return false;
    }
  }()) << messageOf(failure);
  EXPECT_EQ(origin_.requests("/moved.bin").size(), 3u);
}

TEST_F(HttpDownloadServiceTest, AFailingWriteEndsTheDownloadWithTheSinksOwnError) {
  origin_.serve("/m.bin", 1000);
  // Five ranges of 100 bytes are written; the first write of the sixth starts at 500 and fails.
  auto downloader = service(DownloadConfiguration(1, 100, 64, 100), std::make_shared<FailingWriteSink>(500));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
  auto failure = collection.finish();
  EXPECT_EQ(messageOf(failure), "Could not write download bytes at offset 500");
  // The sink's error keeps its type as well as its text, so callers can tell a disk failure from a
  // network one.
  EXPECT_THROW(std::rethrow_exception(failure), platform::IllegalStateError);
  // Not retried; the ranges before it stay.
  EXPECT_THAT(ranges(origin_.requests("/m.bin")),
              ElementsAre("bytes=0-0", "bytes=0-99", "bytes=100-199", "bytes=200-299", "bytes=300-399", "bytes=400-499",
                          "bytes=500-599"));
  // The failed range is not recorded, so a later attempt would continue from 500.
  EXPECT_EQ(downloader->partialBytes(origin_.url("/m.bin"), target(), 1000), 500);
}

TEST_F(HttpDownloadServiceTest, SequentialBodiesOfTheWrongLength) {
  struct Case {
    OriginFault fault;
    std::string message;
    bool partialKept;
  };
  // The first two faults show while the body is read, so a partial file exists by then. The wrong
  // Content-Length is known from the headers, and no partial is left.
  for (const auto& c : {Case{{.extraByte = true}, "Server returned more bytes than expected", true},
                        Case{{.closeAfter = 999}, "Download incomplete: received 999 of 1000 bytes", true},
                        Case{{.contentLength = 1001}, "Server returned an inconsistent download length", false}}) {
    SCOPED_TRACE(c.message);
    // A weak tag leads to a sequential download, and the fault's empty pattern then hits the plain
    // request and not the probe.
    origin_.serve("/m.bin", 1000, EntityTagKind::Weak);
    origin_.faultRange("/m.bin", "", c.fault);
    auto downloader = service(DownloadConfiguration(4, 100, 64, 100));
    Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
    EXPECT_EQ(messageOf(collection.finish()), c.message);
    EXPECT_EQ(fs::exists(partial()), c.partialKept);
    EXPECT_FALSE(fs::exists(target()));
    // The target is shared, and the last case expects no partial file, so what an earlier case
    // kept has to be removed.
    downloader->discardPartial(target());
  }
}

TEST_F(HttpDownloadServiceTest, AWholeAnswerToTheProbeIsClosedUnread) {
  // Far larger than usual socket buffers, so the origin cannot finish sending a body that nobody
  // reads.
  origin_.serve("/m.bin", k64MiB, EntityTagKind::None);
  origin_.faultRange("/m.bin", "bytes=0-0", {.wholeFile = true});
  // Ends the test at the second request, without moving 64 MiB.
  origin_.faultRange("/m.bin", "", {.status = 404});
  auto downloader = service(DownloadConfiguration(4, k64MiB, 65536, 100));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), k64MiB);
  EXPECT_EQ(messageOf(collection.finish()), "Download request failed with HTTP 404");
  // Answer 0 is the one to the probe; false means that the connection was closed before its body
  // was fully sent.
  EXPECT_EQ(origin_.awaitAnswerEnded("/m.bin", 0), false);
}

TEST_F(HttpDownloadServiceTest, CancellingAStalledBodyIsPromptAndNotRetried) {
  origin_.serve("/m.bin", 1000);
  origin_.faultRange("/m.bin", "bytes=0-99", {.holdAfter = 10});
  auto downloader = service(DownloadConfiguration(1, 100, 64, 100));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
  // Waits until the body has stalled after 10 of 100 bytes, so the cancellation meets a read that
  // is waiting for data.
  ASSERT_TRUE(origin_.server().waitHeld(1));
  const auto cancelled = std::chrono::steady_clock::now();
  collection.cancel();
  EXPECT_TRUE(platform::isCancellation(collection.finish()));
  // The bound is far below the 60 seconds of silence allowed, so passing shows that the
  // cancellation ended the read and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 5s);
  // A cancelled range must not be taken for a failed one, which would be requested again.
  EXPECT_THAT(ranges(origin_.requests("/m.bin")), ElementsAre("bytes=0-0", "bytes=0-99"));
}

TEST_F(HttpDownloadServiceTest, SilenceEndsASequentialTransfer) {
  origin_.serve("/m.bin", 1000, EntityTagKind::None);
  origin_.faultRange("/m.bin", "", {.holdAfter = 10});
  // Silence is cut to 300 ms, because the origin holds the body after 10 bytes and the default
  // would take a minute to end it.
  auto downloader = service(DownloadConfiguration(1, 100, 64, 100), nullptr, 300ms);
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 1000);
  auto failure = collection.finish();
  EXPECT_THROW(std::rethrow_exception(failure), platform::HttpTimeoutError);
}

TEST_F(HttpDownloadServiceTest, ASizeBelowOneFailsBeforeAnyRequestOrFile) {
  origin_.serve("/m.bin", 1000);
  auto downloader = service(DownloadConfiguration(1, 100, 64, 100));
  Collection collection(*downloader, origin_.url("/m.bin"), target(), 0);
  auto failure = collection.finish();
  EXPECT_EQ(messageOf(failure), "Expected download size must be positive");
  EXPECT_THROW(std::rethrow_exception(failure), platform::IllegalArgumentError);
  EXPECT_TRUE(collection.values().empty());
  EXPECT_TRUE(origin_.requests("/m.bin").empty());
  // Not even the "models" directory is created, so the size is checked before the disk is touched.
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(HttpDownloadServiceTest, ASecondCollectionAndAReconciliationWaitForARunningDownload) {
  origin_.serve("/a.bin", 1000);
  origin_.serve("/b.bin", 1000);
  origin_.faultRange("/a.bin", "bytes=0-99", {.holdAfter = 10});
  auto downloader = service(DownloadConfiguration(1, 100, 64, 100));
  const auto targetB = (root_ / "b.bin").string();

  Collection a(*downloader, origin_.url("/a.bin"), target(), 1000);
  // The first download must be running before the others are started, or one of them could get the
  // service first.
  ASSERT_TRUE(origin_.server().waitHeld(1));
  Collection b(*downloader, origin_.url("/b.bin"), targetB, 1000);
  auto scope = platform::Scope::create();
  auto reconciliation = scope.async([&] {
    return downloader->reconcilePartialBytes(origin_.url("/a.bin"), target(), 1000);
  });
  // Neither may start while the first download holds the service.
  EXPECT_TRUE(origin_.requests("/b.bin").empty());
  // The reconciliation concerns the file being downloaded; running now, it would meet a partial
  // that is still being written.
  EXPECT_FALSE(reconciliation.isCompleted());
  EXPECT_TRUE(b.values().empty());
  origin_.server().release();
  ASSERT_EQ(messageOf(a.finish()), "<success>");
  ASSERT_EQ(messageOf(b.finish()), "<success>");
  // The finished download has removed its partial and metadata, so there is no count to return.
  EXPECT_EQ(reconciliation.await(), std::nullopt);
  EXPECT_TRUE(holdsFile(target(), 1000));
  EXPECT_TRUE(holdsFile(targetB, 1000));
  // The reconciliation ran after the download: nothing partial was left to keep.
  EXPECT_EQ(origin_.requests("/a.bin").size(), 11u);
}

}  // namespace
}  // namespace vorla::localservices::http_download_service_test
