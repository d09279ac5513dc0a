/*
 * Runs the download sink against real files in a temporary folder and compares the resulting
 * bytes, sizes and error texts. The sink holds one open file at a time: an open call chooses it,
 * writes and appends go to it, and close ends that state. Metadata, promotion and removal work on
 * paths instead and need no open file. One test writes from eight threads at once, and the last
 * goes through a metadata store that has its own sink.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "shared/lumar/downloads/download_metadata_store.hpp"
#include "shared/lumar/downloads/file_sink.hpp"

namespace lumar::download_file_sink_test {
namespace {

namespace fs = std::filesystem;

class FileSinkTest : public testing::Test {
 protected:
  FileSinkTest() {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("sink-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~FileSinkTest() override { fs::remove_all(root_); }

  std::string path(const std::string& name) const { return (root_ / name).string(); }
  // Reads in binary so that zero bytes and line ends come back unchanged. A file that cannot be
  // opened reads as empty text.
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Replaces earlier contents. The temporary stream closes at the end of the statement, so the
  // bytes are in the file before the next call.
  static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

  // Turns the outcome of a call into text that one table can compare. The dynamic type's name
  // separates argument errors; every other standard exception gets the "state: " prefix.
  template <class F>
  static std::string failure(F&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      return std::string(typeid(e).name()).find("IllegalArgument") != std::string::npos
                 ? std::string("argument: ") + e.what()
                 : std::string("state: ") + e.what();
    }
    return "no failure";
  }

  fs::path root_;
  AppleDownloadSink sink_;
};

TEST_F(FileSinkTest, WriteAtChecksLengthThenOffsetThenTheOpenFile) {
  std::vector<char> bytes(8, 'x');
  std::span<const char> view(bytes);
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t offset;
    std::int32_t length;
    const char* closed;  // with no file open
    const char* open;    // with a file open
  };
  for (const auto& c : {
           // The buffer has 8 bytes, so lengths -1 and 9 fail, and 9 is reported ahead of its bad
           // offset. With length 3, offset max - 2 would end past the largest 64-bit value, while
           // max - 3 ends exactly on it and gets as far as the write itself. A zero length still
           // needs an open file.
           Case{0, -1, "argument: Length must fit the source buffer", "argument: Length must fit the source buffer"},
           Case{-1, 9, "argument: Length must fit the source buffer", "argument: Length must fit the source buffer"},
           Case{-1, 1, "argument: Invalid write offset", "argument: Invalid write offset"},
           Case{max - 3 + 1, 3, "argument: Invalid write offset", "argument: Invalid write offset"},
           Case{max - 3, 3, "state: writeAt before openRandomAccess", "state: Could not write download bytes at offset 9223372036854775804"},
           Case{5, 0, "state: writeAt before openRandomAccess", "no failure"},
       }) {
    EXPECT_EQ(failure([&] { sink_.writeAt(c.offset, view, c.length); }), c.closed) << c.offset << "/" << c.length;
    // Each round opens the file afresh and closes it again, so the first check of the next round
    // finds no open file.
    sink_.openRandomAccess(path("f"), 2);
    EXPECT_EQ(failure([&] { sink_.writeAt(c.offset, view, c.length); }), c.open) << c.offset << "/" << c.length;
    sink_.close();
  }
  // No row changed the file. Even the accepted empty write at offset 5 did not lengthen it beyond
  // 2 bytes.
  EXPECT_EQ(contents(path("f")), std::string(2, '\0'));
}

TEST_F(FileSinkTest, OpenRandomAccessCutsOrGrowsWithZerosAndCreatesFolders) {
  put(path("ten"), "0123456789");
  sink_.openRandomAccess(path("ten"), 4);
  sink_.close();
  EXPECT_EQ(contents(path("ten")), "0123");
  put(path("ten"), "0123456789");
  sink_.openRandomAccess(path("ten"), 16);
  // Random access starts at position 0 although the file already held ten bytes.
  EXPECT_EQ(sink_.position(), 0);
  sink_.close();
  EXPECT_EQ(contents(path("ten")), "0123456789" + std::string(6, '\0'));

  sink_.openRandomAccess(path("a/b/new"), 3);
  sink_.close();
  EXPECT_EQ(contents(path("a/b/new")), std::string(3, '\0'));
}

TEST_F(FileSinkTest, AppendContinuesAtTheEndAndASecondOpenClosesTheFirst) {
  put(path("seven"), "abcdefg");
  sink_.openAppend(path("seven"));
  EXPECT_EQ(sink_.position(), 7);
  std::string more = "hij";
  sink_.append(more, 3);
  EXPECT_EQ(sink_.position(), 10);
  // Opened without closing the first file, whose three appended bytes must still be there at the
  // end.
  sink_.openAppend(path("missing"));
  EXPECT_EQ(sink_.position(), 0);
  // The length decides, not the buffer: 2 of the 3 bytes are written, giving "hi".
  sink_.append(more, 2);
  sink_.sync();
  sink_.close();
  // A second close, and a sync with nothing open, must both pass quietly.
  sink_.close();
  sink_.sync();
  EXPECT_EQ(sink_.position(), 0);
  EXPECT_EQ(contents(path("seven")), "abcdefghij");
  EXPECT_EQ(contents(path("missing")), "hi");
}

// Its tests that race threads (run under ThreadSanitizer too).
using FileSinkThreads = FileSinkTest;

TEST_F(FileSinkThreads, EightThreadsWritingDisjointRangesGiveTheExactFile) {
  constexpr int kThreads = 8;
  // 65543 bytes, deliberately no multiple of the 1000-byte pieces, so each thread ends with a
  // piece of 543 bytes.
  constexpr std::int64_t kRange = 64 * 1024 + 7;
  sink_.openRandomAccess(path("parallel"), kThreads * kRange);
  // The value depends on the offset, so a misplaced piece shows up. The shifted term breaks the
  // pattern that offset * 31 alone would repeat every 256 bytes.
  auto byteAt = [](std::int64_t offset) { return static_cast<char>((offset * 31) ^ (offset >> 7)); };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is copied because the loop goes on changing it. The other captures are references
    // that stay valid until the join.
    threads.emplace_back([&, t] {
      // Backwards, in small pieces, so the writes interleave.
      for (std::int64_t end = (t + 1) * kRange; end > t * kRange;) {
        // Stopping at the thread's own first byte keeps the ranges disjoint.
        std::int64_t start = std::max<std::int64_t>(t * kRange, end - 1000);
        std::vector<char> piece(end - start);
        for (std::int64_t i = start; i < end; ++i) piece[i - start] = byteAt(i);
        sink_.writeAt(start, piece, static_cast<std::int32_t>(piece.size()));
        end = start;
      }
    });
  }
  // All writers must be done before the shared file is synced and closed.
  for (auto& thread : threads) thread.join();
  sink_.sync();
  sink_.close();
  auto file = contents(path("parallel"));
  ASSERT_EQ(file.size(), static_cast<std::size_t>(kThreads * kRange));
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] != byteAt(static_cast<std::int64_t>(i))) {
      ADD_FAILURE() << "byte " << i;
      // One report is enough; a shifted range would otherwise give thousands.
      break;
    }
  }
}

TEST_F(FileSinkTest, PromoteDeleteSizeAndFreeSpace) {
  put(path("from"), "new");
  put(path("to"), "old contents");
  sink_.promote(path("from"), path("to"));
  EXPECT_EQ(contents(path("to")), "new");
  EXPECT_FALSE(fs::exists(path("from")));
  // The source went away with the first promotion, so a repeat fails and names both paths.
  EXPECT_EQ(failure([&] { sink_.promote(path("from"), path("to")); }),
            "state: Could not atomically promote " + path("from") + " to " + path("to"));

  fs::create_directories(path("folder/inner"));
  put(path("folder/inner/file"), "x");
  sink_.remove(path("folder"));
  EXPECT_FALSE(fs::exists(path("folder")));
  sink_.remove(path("nothing-here"));

  put(path("empty"), "");
  EXPECT_EQ(sink_.size(path("empty")), 0);
  EXPECT_EQ(sink_.size(path("to")), 3);
  // A missing file has size 0, just like an empty one, so size alone cannot tell them apart.
  EXPECT_EQ(sink_.size(path("nothing-here")), 0);
  EXPECT_GT(sink_.freeDiskSpace(root_.string()), 0);
  EXPECT_EQ(sink_.freeDiskSpace(path("no/such/folder")), 0);
}

TEST_F(FileSinkTest, MetadataIsStrictUtf8ReplacedWholeAndAFailedWriteKeepsTheOldText) {
  EXPECT_EQ(sink_.readMetadata(path("p")), std::nullopt);
  sink_.writeMetadata(path("deep/p"), "a");
  EXPECT_EQ(contents(path("deep/p.meta")), "a");
  EXPECT_EQ(sink_.readMetadata(path("deep/p")), "a");
  sink_.writeMetadata(path("deep/p"), "\"v2\" ✓");
  EXPECT_EQ(sink_.readMetadata(path("deep/p")), "\"v2\" ✓");

  // The byte 0xff never occurs in UTF-8, so the text reads as absent instead of being repaired.
  put(path("bad.meta"), "\xff\xfe");
  EXPECT_EQ(sink_.readMetadata(path("bad")), std::nullopt);

  // Under a file no folder can be made.
  put(path("plain"), "x");
  EXPECT_EQ(failure([&] { sink_.writeMetadata(path("plain/p"), "text"); }),
            "state: Could not persist download metadata for " + path("plain/p"));
  // A write that cannot complete leaves the previous text whole.
  fs::create_directories(path("deep/p.meta.tmp"));
  // The folder now occupying p.meta.tmp makes the write fail before p.meta is touched.
  EXPECT_EQ(failure([&] { sink_.writeMetadata(path("deep/p"), "newer"); }),
            "state: Could not persist download metadata for " + path("deep/p"));
  EXPECT_EQ(sink_.readMetadata(path("deep/p")), "\"v2\" ✓");

  sink_.deleteMetadata(path("deep/p"));
  EXPECT_FALSE(fs::exists(path("deep/p.meta")));
  // Deleting metadata that is already gone is no error.
  sink_.deleteMetadata(path("deep/p"));
}

TEST_F(FileSinkTest, TheMetadataStoreUsesItsOwnSink) {
  auto store = createDownloadMetadataStore();
  store->write(path("model.bin"), "receipt");
  EXPECT_EQ(store->read(path("model.bin")), "receipt");
  // The store uses the same ".meta" naming as the sink used directly.
  EXPECT_EQ(contents(path("model.bin.meta")), "receipt");
  store->remove(path("model.bin"));
  EXPECT_EQ(store->read(path("model.bin")), std::nullopt);
}

}  // namespace
}  // namespace lumar::download_file_sink_test
