/*
 * Tests the byte-range bookkeeping behind resumable parallel downloads, from range arithmetic and
 * header parsing up to the files a download leaves behind. A manifest lists the completed ranges
 * of one remote file, and the missing segments are worked out from it. While a download runs, a
 * progress state adds bytes in flight to the completed ones and stores a merged manifest as each
 * range finishes. On a later start the manifest is kept only if it still matches the source and
 * the partial file. Ranges include both of their ends throughout, so 0 to 9 means ten bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/async/scope.hpp"
#include "shared/lumar/downloads/download_errors.hpp"
#include "shared/lumar/downloads/http_download_service.hpp"

namespace lumar::download_ranges_test {
namespace {

namespace fs = std::filesystem;
using R = CompletedRange;
using Ranges = std::vector<CompletedRange>;

// With the defaults this describes a 10-byte file whose segments are 0-3, 4-7 and 8-9. The header
// name and quoted value form a strong validator.
RangeManifest manifestOf(Ranges completed, std::int64_t expected = 10, std::int64_t segment = 4) {
  return RangeManifest{1, "https://models.example/m.bin", expected, {"ETag", "\"v1\""}, segment, std::move(completed)};
}

TEST(DownloadRanges, NormalizeRanges) {
  struct Case {
    Ranges in, out;
  };
  // Ranges that touch are joined: 0-4 and 5-9 become 0-9, while 0-3 and 5-9 stay apart because
  // byte 4 is missing. A negative start, a reversed range or an end at the size is dropped whole,
  // not trimmed; for size 10 the last valid byte is 9.
  for (const auto& c : {Case{{{5, 9}, {0, 4}}, {{0, 9}}}, Case{{{0, 3}, {5, 9}}, {{0, 3}, {5, 9}}},
                        Case{{{0, 4}, {2, 6}}, {{0, 6}}}, Case{{{0, 9}, {2, 3}}, {{0, 9}}},
                        Case{{{-1, 3}, {3, 2}, {8, 10}}, {}}, Case{{}, {}}}) {
    EXPECT_EQ(normalizeRanges(c.in, 10), c.out) << platform::toText(c.in);
  }
}

TEST(DownloadRanges, SegmentsAndMissingSegments) {
  struct Case {
    std::int64_t start, end, segment;
    Ranges out;
  };
  // Segments are cut from the start and the last one may be shorter, even a single byte. An end
  // before the start adds nothing. In the last row, start plus segment size would exceed the
  // 64-bit range, so the end must be found without that sum.
  for (const auto& c : {Case{0, 9, 4, {{0, 3}, {4, 7}, {8, 9}}}, Case{5, 4, 4, {}}, Case{0, 3, 4, {{0, 3}}},
                        Case{0, 67108864, 67108864, {{0, 67108863}, {67108864, 67108864}}},
                        Case{std::numeric_limits<std::int64_t>::max() - 5, std::numeric_limits<std::int64_t>::max() - 1,
                             1073741824, {{std::numeric_limits<std::int64_t>::max() - 5,
                                           std::numeric_limits<std::int64_t>::max() - 1}}}}) {
    Ranges list;
    addSegments(list, c.start, c.end, c.segment);
    EXPECT_EQ(list, c.out) << c.start << ".." << c.end;
  }
  // The gaps around 2-3 are 0-1 and 4-9, and the second is longer than 4 bytes, so it splits into
  // 4-7 and 8-9.
  EXPECT_EQ(missingSegments(manifestOf({{2, 3}})), (Ranges{{0, 1}, {4, 7}, {8, 9}}));
  EXPECT_EQ(missingSegments(manifestOf({{0, 9}})), Ranges{});
  // Segments are counted from where a gap begins, not from multiples of 4, so 1-4 is one full
  // segment.
  EXPECT_EQ(missingSegments(manifestOf({{0, 0}, {5, 5}})), (Ranges{{1, 4}, {6, 9}}));
}

TEST(DownloadRanges, ContentRangeOf) {
  struct Case {
    std::optional<std::string> header;
    std::optional<ContentRange> out;
  };
  for (const auto& c : {
           // Only the exact form is read: lower-case unit, one space, plain ASCII digits and a
           // known total. Outer blanks are allowed. The end must lie below the total, so 0-100/100
           // fails, and a total one above the largest signed 64-bit value is refused instead of
           // wrapping.
           Case{"bytes 0-0/100", ContentRange{0, 0, 100}},
           Case{"  bytes 0-0/100 \t", ContentRange{0, 0, 100}},
           Case{"bytes 5-9/9223372036854775807", ContentRange{5, 9, 9223372036854775807}},
           Case{"bytes 5-4/100", std::nullopt},
           Case{"bytes 0-100/100", std::nullopt},
           Case{"bytes */100", std::nullopt},
           Case{"bytes 0-0/*", std::nullopt},
           Case{"Bytes 0-0/100", std::nullopt},
           Case{"bytes  0-0/100", std::nullopt},
           Case{"bytes 0 -0/100", std::nullopt},
           Case{"bytes 0-0/100x", std::nullopt},
           Case{"bytes -1-0/100", std::nullopt},
           Case{"bytes 0-0/12345678901234567890", std::nullopt},  // 20 digits
           Case{"bytes 0-0/9223372036854775808", std::nullopt},
           Case{"bytes ٠-٠/100", std::nullopt},
           Case{std::nullopt, std::nullopt},
       }) {
    // The unrelated header is present in every case, and the lower-case name added next shows that
    // the lookup ignores case.
    platform::HttpHeaders headers{{"Content-Length", "1"}};
    if (c.header) headers.emplace_back("content-range", *c.header);
    EXPECT_EQ(contentRangeOf(headers), c.out) << c.header.value_or("<missing>");
  }
}

TEST(DownloadRanges, StrongValidatorsAndValidatorOf) {
  struct Case {
    std::optional<std::string> value;
    bool strong;
  };
  // Strong means enclosed in two separate quotes, without the W/ prefix. A lone quote cannot serve
  // as both, whereas an empty quoted value passes. Outer blanks are ignored.
  for (const auto& c : {Case{"\"abc\"", true}, Case{"W/\"abc\"", false}, Case{"abc", false}, Case{"\"", false},
                        Case{"\"\"", true}, Case{"  \"abc\" ", true}, Case{std::nullopt, false}, Case{"", false}}) {
    EXPECT_EQ(isStrongValidator(c.value), c.strong) << c.value.value_or("<absent>");
  }
  // The result carries the standard spelling of the header name but leaves the value as received,
  // including its leading blank.
  EXPECT_EQ(validatorOf({{"etag", " \"v1\""}}), (RemoteValidator{"ETag", " \"v1\""}));
  EXPECT_EQ(validatorOf({{"ETag", "W/\"v1\""}}), std::nullopt);
  EXPECT_EQ(validatorOf({}), std::nullopt);
}

TEST(DownloadRanges, ManifestJsonIsCompactInKeyOrderAndReadStrictly) {
  const std::string text =
      R"({"version":1,"sourceUrl":"https://models.example/m.bin","expectedBytes":10,)"
      R"("validator":{"header":"ETag","value":"\"v1\""},"segmentBytes":4,"completed":[{"start":0,"endInclusive":4}]})";
  EXPECT_EQ(encodeManifest(manifestOf({{0, 4}})), text);
  EXPECT_EQ(decodeManifest(text), manifestOf({{0, 4}}));
  // Key order does not matter when reading, and an absent version is taken as 1.
  EXPECT_EQ(decodeManifest(
                R"({"completed":[],"segmentBytes":4,"validator":{"value":"\"v1\"","header":"ETag"},"expectedBytes":10,"sourceUrl":"https://models.example/m.bin"})"),
            manifestOf({}));

  // Changes the first match only. The searched text must occur in the sample, or the string's
  // replace throws.
  auto replace = [&](const std::string& from, const std::string& to) {
    auto copy = text;
    copy.replace(copy.find(from), from.size(), to);
    return copy;
  };
  // Each entry spoils one thing: an unknown, missing, repeated or null field, a number out of
  // range or of the wrong form, a top level that is no object, or text after the end. All of them
  // give no manifest instead of a partly filled one.
  for (const auto& bad : {
           replace(R"("version":1,)", R"("version":1,"extra":0,)"),
           replace(R"("header":"ETag",)", R"("header":"ETag","weak":false,)"),
           replace(R"("endInclusive":4})", R"("endInclusive":4,"x":1})"),
           replace(R"("validator":{"header":"ETag","value":"\"v1\""},)", ""),
           replace(R"({"header":"ETag","value":"\"v1\""})", "null"),
           replace(R"(,"completed":[{"start":0,"endInclusive":4}])", ""),
           replace(R"("completed":[{"start":0,"endInclusive":4}])", R"("completed":null)"),
           replace(R"("version":1)", R"("version":null)"),
           replace(R"("version":1)", R"("version":2147483648)"),
           replace(R"("expectedBytes":10)", R"("expectedBytes":10.0)"),
           replace(R"("expectedBytes":10)", R"("expectedBytes":"10")"),
           replace(R"("expectedBytes":10)", R"("expectedBytes":9223372036854775808)"),
           replace(R"("start":0)", R"("start":0,"start":0)"),
           std::string("[]"),
           text + " {}",
       }) {
    EXPECT_EQ(decodeManifest(bad), std::nullopt) << bad;
  }
}

TEST(DownloadRanges, TrustingAStoredManifest) {
  const std::string url = "https://models.example/m.bin";
  // The source and the expected size of 10 are fixed here. Size stands for the length of the
  // partial file, and waive lets that length differ.
  auto usable = [&](RangeManifest m, std::int64_t size, bool waive) { return isManifestUsable(m, url, 10, size, waive); };
  auto withSegment = [](std::int64_t segment, std::int64_t expected = 10) { return manifestOf({{0, 4}}, expected, segment); };
  EXPECT_TRUE(usable(withSegment(4), 10, false));
  EXPECT_FALSE(usable(withSegment(0), 10, false));
  EXPECT_TRUE(usable(withSegment(1073741824), 10, false));
  EXPECT_FALSE(usable(withSegment(1073741825), 10, false));
  // These two ranges touch and would normalize to 0-9, so a stored list in this form is refused.
  EXPECT_FALSE(usable(manifestOf({{0, 4}, {5, 9}}), 10, false));
  auto weak = manifestOf({{0, 4}});
  weak.validator.value = "W/\"v1\"";
  EXPECT_FALSE(usable(weak, 10, false));
  auto otherHeader = manifestOf({});
  otherHeader.validator.header = "Last-Modified";
  // The waiver excuses only the file length, not a validator from another header.
  EXPECT_FALSE(usable(otherHeader, 10, true));
  auto version2 = manifestOf({});
  version2.version = 2;
  EXPECT_FALSE(usable(version2, 10, true));
  // The source address must match exactly; one added character is enough to refuse.
  EXPECT_FALSE(isManifestUsable(manifestOf({}), url + "?", 10, 10, true));
  // The manifest says 10 bytes, so an expected size of 11 is refused even though the file length
  // agrees with it.
  EXPECT_FALSE(isManifestUsable(manifestOf({}), url, 11, 11, true));
  // A short partial file: only a manifest with nothing completed, and only when waived.
  EXPECT_TRUE(usable(manifestOf({}), 3, true));
  EXPECT_FALSE(usable(manifestOf({}), 3, false));
  EXPECT_FALSE(usable(manifestOf({{0, 4}}), 3, true));
}

TEST(DownloadRanges, RecordTextForms) {
  EXPECT_EQ(platform::toText(manifestOf({{0, 4}})),
            "RangeManifest(version=1, sourceUrl=https://models.example/m.bin, expectedBytes=10, "
            "validator=RemoteValidator(header=ETag, value=\"v1\"), segmentBytes=4, "
            "completed=[CompletedRange(start=0, endInclusive=4)])");
  // The result is wrapped in its variant type first, so this checks that the text names the
  // alternative it holds.
  EXPECT_EQ(platform::toText(ProbeResult(probe_result::Supported{{"ETag", "\"a\""}})),
            "Supported(validator=RemoteValidator(header=ETag, value=\"a\"))");
  EXPECT_EQ(platform::toText(ProbeResult(probe_result::Unsupported{})), "Unsupported");
  EXPECT_EQ(platform::toText(DownloadProgress{3, 9}), "DownloadProgress(received=3, total=9)");
  EXPECT_EQ(platform::toText(ContentRange{0, 0, 1}), "ContentRange(start=0, endInclusive=0, total=1)");
  EXPECT_EQ(platform::toText(DownloadConfiguration(8, 67108864, 1048576, 100)),
            "DownloadConfiguration(maxParallelRequests=8, segmentBytes=67108864, bufferBytes=1048576, "
            "progressIntervalMillis=100)");
  // Each call puts one argument just outside its range. The lambdas delay construction until the
  // check can catch the exception.
  for (auto make : std::vector<std::function<void()>>{
           [] { DownloadConfiguration(0, 1, 1, 1); }, [] { DownloadConfiguration(1, 0, 1, 1); },
           [] { DownloadConfiguration(1, 1073741825, 1, 1); }, [] { DownloadConfiguration(1, 1, 0, 1); },
           [] { DownloadConfiguration(1, 1, 1, 0); }}) {
    EXPECT_THROW(make(), platform::IllegalArgumentError);
  }
  // The smallest allowed values and the largest segment size, 1073741824, are themselves valid.
  EXPECT_NO_THROW(DownloadConfiguration(1, 1073741824, 1, 1));
}

// A sink that records metadata in memory and can fail its sync or metadata writes.
class RecordingSink : public AppleDownloadSink {
 public:
  void sync() override {
    // Counted before the throw, so a failed sync is counted too.
    ++syncs;
    if (failSync) throw platform::IllegalStateError("Could not flush download file");
  }
  void writeMetadata(const std::string& path, const std::string& value) override {
    // Throws before the map changes, which lets a test prove that nothing was stored.
    if (failWrite) throw platform::IllegalStateError("Could not persist download metadata for " + path);
    // The key is the path as passed in; unlike the file-based sink, no ".meta" is added.
    written[path] = value;
  }
  bool failSync = false;
  bool failWrite = false;
  int syncs = 0;
  std::map<std::string, std::string> written;
};

TEST(ParallelProgressState, ReceivedCountsCompletedAndInFlightBytesUpToTheSize) {
  RecordingSink sink;
  // Bytes 0-9 of 20 are already complete, so counting starts at 10.
  HttpDownloadService::ParallelProgressState state(sink, "/x/m.bin.part", manifestOf({{0, 9}}, 20, 10));
  state.start({10, 19});
  state.update({10, 19}, 5);
  EXPECT_EQ(state.received(), 15);
  // 10 completed plus a reported 50 would be 60, but the total stops at the size of 20.
  state.update({10, 19}, 50);
  EXPECT_EQ(state.received(), 20);
  // A negative count adds nothing and does not eat into the completed 10.
  state.update({10, 19}, -3);
  EXPECT_EQ(state.received(), 10);
  state.stop({10, 19});
  EXPECT_EQ(state.received(), 10);
}

TEST(ParallelProgressState, CompleteSyncsThenPersistsTheMergedManifest) {
  RecordingSink sink;
  HttpDownloadService::ParallelProgressState state(sink, "/x/m.bin.part", manifestOf({{5, 9}}));
  state.start({0, 4});
  state.update({0, 4}, 5);
  // Sync comes before the manifest is stored, since a manifest must not claim bytes that may not
  // have reached the disk. The new 0-4 then merges with 5-9.
  state.complete({0, 4});
  EXPECT_EQ(sink.syncs, 1);
  EXPECT_EQ(state.manifest().completed, (Ranges{{0, 9}}));
  EXPECT_EQ(decodeManifest(sink.written.at("/x/m.bin.part.ranges")), manifestOf({{0, 9}}));
  // The finished range is no longer counted as in flight; otherwise this would be 15.
  EXPECT_EQ(state.received(), 10);
}

TEST(ParallelProgressState, AFailedSyncOrWriteKeepsTheManifestAndForgetsTheRange) {
  // One round fails in the sync, the other in the metadata write. Both must leave the same state.
  for (bool syncFails : {true, false}) {
    RecordingSink sink;
    sink.failSync = syncFails;
    sink.failWrite = !syncFails;
    HttpDownloadService::ParallelProgressState state(sink, "/x/m.bin.part", manifestOf({{5, 9}}));
    state.start({0, 4});
    state.update({0, 4}, 5);
    try {
      state.complete({0, 4});
      ADD_FAILURE() << "complete succeeded";
    } catch (const platform::IllegalStateError& e) {
      EXPECT_EQ(e.what(), syncFails ? std::string("Could not flush download file")
                                    : std::string("Could not persist download metadata for /x/m.bin.part.ranges"));
    }
    EXPECT_EQ(state.manifest(), manifestOf({{5, 9}}));
    // The 5 bytes in flight are forgotten again, so progress falls from 10 back to the 5 completed
    // ones.
    EXPECT_EQ(state.received(), 5);
    EXPECT_TRUE(sink.written.empty());
  }
}

// A sync that takes its time must not hold up workers reporting their bytes.
class GatedSyncSink : public RecordingSink {
 public:
  // Announces that it was entered, then blocks until released is set. Waiting gives up the mutex,
  // so the test can take it to open the gate.
  void sync() override {
    std::unique_lock lock(mutex);
    inSync = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool inSync = false;
  bool released = false;
};

TEST(ParallelProgressState, UpdatesDoNotWaitBehindAnotherRangesSync) {
  GatedSyncSink sink;
  HttpDownloadService::ParallelProgressState state(sink, "/x/m.bin.part", manifestOf({}, 20, 10));
  state.start({0, 9});
  state.update({0, 9}, 10);
  state.start({10, 19});
  // Needs its own thread, because complete stays inside the blocked sync.
  std::thread completing([&] { state.complete({0, 9}); });
  {
    std::unique_lock lock(sink.mutex);
    // Makes sure the sync is really in progress, so that the update below overlaps it. The flag
    // also covers a sync that was entered before this wait began.
    ASSERT_TRUE(sink.changed.wait_for(lock, std::chrono::seconds(10), [&] { return sink.inSync; }));
  }
  // The completing range still counts once while its sync runs.
  state.update({10, 19}, 4);
  // 10 bytes of the completing range plus 4 of the other.
  EXPECT_EQ(state.received(), 14);
  {
    std::lock_guard lock(sink.mutex);
    // Set under the mutex so that the change cannot fall between the waiter's check and its sleep
    // and be missed.
    sink.released = true;
  }
  sink.changed.notify_all();
  completing.join();
  // The range moved from in flight to completed without changing the sum.
  EXPECT_EQ(state.received(), 14);
  EXPECT_EQ(state.manifest().completed, (Ranges{{0, 9}}));
}

class ServiceFilesTest : public testing::Test {
 protected:
  ServiceFilesTest() {
    root_ = fs::temp_directory_path() /
            ("dlfiles-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~ServiceFilesTest() override { fs::remove_all(root_); }
  std::string path(const std::string& name) const { return (root_ / name).string(); }
  static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

  fs::path root_;
  // Must stay above the service, because members are initialized in declaration order and the
  // service is built from this pointer.
  std::shared_ptr<AppleDownloadSink> sink_ = std::make_shared<AppleDownloadSink>();
  HttpDownloadService service_{std::make_shared<platform::HttpClient>(platform::HttpClientConfig{}),
                               DownloadConfiguration(8, 4, 4, 100), sink_};
};

TEST_F(ServiceFilesTest, DeleteFinalAndDiscardPartialRemoveTheirFiles) {
  const auto target = path("m.bin");
  // The final file and its metadata, the partial file and its metadata, and the metadata that
  // holds the range manifest.
  for (const auto& name : {"m.bin", "m.bin.meta", "m.bin.part", "m.bin.part.meta", "m.bin.part.ranges.meta"}) {
    put(path(name), "x");
  }
  // Discarding comes first, to show that the final file and its metadata survive it.
  service_.discardPartial(target);
  EXPECT_TRUE(fs::exists(path("m.bin")));
  EXPECT_TRUE(fs::exists(path("m.bin.meta")));
  for (const auto& name : {"m.bin.part", "m.bin.part.meta", "m.bin.part.ranges.meta"}) EXPECT_FALSE(fs::exists(path(name)));
  service_.deleteFinal(target);
  EXPECT_FALSE(fs::exists(path("m.bin")));
  EXPECT_FALSE(fs::exists(path("m.bin.meta")));
  EXPECT_EQ(service_.fileSize(target), 0);
}

TEST_F(ServiceFilesTest, PartialBytesAndReconcile) {
  const std::string url = "https://models.example/m.bin";
  const auto target = path("m.bin");
  const auto partial = target + ".part";
  // A manifest with nothing completed whose partial file is not sized yet: nothing to keep.
  writeManifest(*sink_, partial, RangeManifest{1, url, 10, {"ETag", "\"v1\""}, 4, {}});
  EXPECT_EQ(service_.partialBytes(url, target, 10), std::nullopt);
  // Asking for partial bytes only looks, so the manifest is still there. Reconciling gives the
  // same answer but also deletes what cannot be resumed.
  EXPECT_TRUE(fs::exists(partial + ".ranges.meta"));
  EXPECT_EQ(service_.reconcilePartialBytes(url, target, 10), std::nullopt);
  EXPECT_FALSE(fs::exists(partial + ".ranges.meta"));

  // A sized partial with a usable manifest keeps its completed bytes.
  put(partial, std::string(10, 'x'));
  writeManifest(*sink_, partial, RangeManifest{1, url, 10, {"ETag", "\"v1\""}, 4, {{0, 3}, {8, 9}}});
  // Ranges 0-3 and 8-9 give 4 + 2 = 6. The file length of 10 says nothing here, because the
  // partial was given its full size in advance.
  EXPECT_EQ(service_.reconcilePartialBytes(url, target, 10), 6);
  EXPECT_TRUE(fs::exists(partial));
  // Removes the manifest too, so that the next steps see a plain sequential partial.
  deletePartialFiles(*sink_, partial);

  // Sequential partials: kept only with a strong validator.
  put(partial, "abc");
  sink_->writeMetadata(partial, "\"v1\"");
  // Without a manifest the file's length is the progress: "abc" gives 3.
  EXPECT_EQ(service_.partialBytes(url, target, 10), 3);
  sink_->writeMetadata(partial, "W/\"v1\"");
  // A weak validator cannot vouch for identical bytes, so the 3 bytes no longer count.
  EXPECT_EQ(service_.partialBytes(url, target, 10), std::nullopt);
  EXPECT_EQ(service_.reconcilePartialBytes(url, target, 10), std::nullopt);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(partial + ".meta"));
  // With nothing left on disk, reconciling again is harmless and still finds nothing.
  EXPECT_EQ(service_.reconcilePartialBytes(url, target, 10), std::nullopt);
}

}  // namespace
}  // namespace lumar::download_ranges_test
