#pragma once
// The downloader's only door to the file system: one open file written at offsets or appended
// to, made durable, renamed into place; deletions; small UTF-8 texts kept beside a file (its
// metadata, the path followed by ".meta"); file sizes and the free space of a volume.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumar {

// Every operation blocks its caller's thread. Several tasks may call writeAt on the one open
// file at once for disjoint ranges; opening, closing, appending, promoting, creating and
// removing must not race with anything else on the same sink.
class IFileSink {
 public:
  virtual ~IFileSink() = default;

  // writeAt at position(), then position() grows by `length`.
  virtual void append(std::span<const char> bytes, std::int32_t length) = 0;
  // Never fails; may be called any number of times.
  virtual void close() = 0;
  // Removes whatever is at `path` (a folder with its contents); nothing there is success.
  virtual void remove(const std::string& path) = 0;
  virtual void deleteMetadata(const std::string& path) = 0;
  // Atomically replaces `toPath` by `fromPath`; neither syncs nor closes the open file.
  virtual void promote(const std::string& fromPath, const std::string& toPath) = 0;
  // Free bytes of the volume holding `path`; 0 when unknown.
  virtual std::int64_t freeDiskSpace(const std::string& path) = 0;
  // Opens (creating it and its folders) for appending at its end.
  virtual void openAppend(const std::string& path) = 0;
  // Opens (creating it and its folders) and sets its length to exactly `length` bytes.
  virtual void openRandomAccess(const std::string& path, std::int64_t length) = 0;
  // The text of `path` + ".meta"; absent when missing, unreadable or not valid UTF-8.
  virtual std::optional<std::string> readMetadata(const std::string& path) = 0;
  // The file's size; 0 when it cannot be read.
  virtual std::int64_t size(const std::string& path) = 0;
  // fsync of the open file; nothing when none is open.
  virtual void sync() = 0;
  // Writes the first `length` bytes of `bytes` at `offset` of the open file.
  virtual void writeAt(std::int64_t offset, std::span<const char> bytes, std::int32_t length) = 0;
  // Replaces `path` + ".meta" atomically by `value`.
  virtual void writeMetadata(const std::string& path, const std::string& value) = 0;
};

// The POSIX file sink: one descriptor at a time. Failures are IllegalArgumentError (bad
// arguments) or IllegalStateError (the file system refused) with fixed messages naming the
// path; the sink never retries (apart from calls interrupted by a signal) and never logs.
class AppleDownloadSink : public IFileSink {
 public:
  AppleDownloadSink() = default;
  ~AppleDownloadSink() override;
  AppleDownloadSink(const AppleDownloadSink&) = delete;
  AppleDownloadSink& operator=(const AppleDownloadSink&) = delete;

  void append(std::span<const char> bytes, std::int32_t length) override;
  void close() override;
  void remove(const std::string& path) override;
  void deleteMetadata(const std::string& path) override;
  void promote(const std::string& fromPath, const std::string& toPath) override;
  std::int64_t freeDiskSpace(const std::string& path) override;
  void openAppend(const std::string& path) override;
  void openRandomAccess(const std::string& path, std::int64_t length) override;
  std::optional<std::string> readMetadata(const std::string& path) override;
  std::int64_t size(const std::string& path) override;
  void sync() override;
  void writeAt(std::int64_t offset, std::span<const char> bytes, std::int32_t length) override;
  void writeMetadata(const std::string& path, const std::string& value) override;

  // Where append() writes next; 0 whenever no file is open.
  std::int64_t position() const { return position_; }

 private:
  void openFile(const std::string& path);

  std::int64_t position_ = 0;
  int fd_ = -1;
};

}  // namespace lumar
