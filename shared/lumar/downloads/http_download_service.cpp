/*
 * Downloads a file into a ".part" file beside its target and renames it once all bytes are
 * durable. executeDownload first judges what an earlier run left, then asks for a single byte to
 * learn whether the server honours ranges and still has the same version, and finally picks
 * downloadParallel or downloadSequential. A parallel run records finished ranges in a manifest
 * through ParallelProgressState; a sequential one stores only the server's ETag. Both share
 * `sink_`, which holds one open file, so `mutex_` admits one download or reconciliation at a time.
 * Files kept after a failure are what the next run resumes from.
 */
#include "shared/lumar/downloads/http_download_service.hpp"

#include <algorithm>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/time/time_mark.hpp"
#include "shared/lumar/downloads/download_errors.hpp"

namespace lumar {

using platform::CancellationError;
using platform::IllegalArgumentError;
using platform::IllegalStateError;

namespace {

// Total tries, not extra ones: failures one and two are followed by waits of 250 and 500 ms, and
// the third is passed on.
constexpr int kAttempts = 3;

// The sink adds ".meta" to this, so for "a.part" the manifest lives in "a.part.ranges.meta" and
// the sequential validator in "a.part.meta".
std::string rangesPath(const std::string& partialPath) { return partialPath + ".ranges"; }

// Statuses that may pass by themselves. Others, such as 404, end the download at once as a
// DownloadHttpException.
bool isRetryable(long status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

// 250 ms after the first attempt, 500 ms after the second.
std::chrono::milliseconds retryWait(int attempt) { return std::chrono::milliseconds(250) * (1 << (attempt - 1)); }

}  // namespace

DownloadConfiguration::DownloadConfiguration(std::int32_t maxParallelRequests, std::int64_t segmentBytes,
                                             std::int32_t bufferBytes, std::int64_t progressIntervalMillis)
    : maxParallelRequests(maxParallelRequests),
      segmentBytes(segmentBytes),
      bufferBytes(bufferBytes),
      progressIntervalMillis(progressIntervalMillis) {
  // The segment limit has to stay equal to kMaxSegmentBytes in download_records.cpp; a manifest
  // written with a larger size would be refused on the next run and its bytes discarded.
  if (maxParallelRequests < 1 || segmentBytes < 1 || segmentBytes > 1073741824 || bufferBytes < 1 ||
      progressIntervalMillis < 1) {
    throw IllegalArgumentError();
  }
}

void writeManifest(IFileSink& sink, const std::string& partialPath, const RangeManifest& manifest) {
  sink.writeMetadata(rangesPath(partialPath), encodeManifest(manifest));
}

// Removes both texts kept beside the partial file: the sequential validator and the range
// manifest.
void deleteRangeManifest(IFileSink& sink, const std::string& partialPath) {
  sink.deleteMetadata(partialPath);
  sink.deleteMetadata(rangesPath(partialPath));
}

// The file goes first. If the run ends in between, a leftover manifest with completed ranges fails
// the size check in isManifestUsable and is not trusted.
void deletePartialFiles(IFileSink& sink, const std::string& partialPath) {
  sink.remove(partialPath);
  deleteRangeManifest(sink, partialPath);
}

// --- ParallelProgressState ------------------------------------------------------------------

HttpDownloadService::ParallelProgressState::ParallelProgressState(IFileSink& sink, std::string partialPath,
                                                                  RangeManifest manifest)
    : sink_(sink),
      partialPath_(std::move(partialPath)),
      manifest_(std::move(manifest)),
      completedBytes_(manifest_.completedBytes()),
      active_(8) {}

// `active_` holds the bytes received so far for each range in flight. `stateLock_` guards it
// together with the manifest and the completed count and is held only briefly; the slow disk work
// in complete() runs under `completionLock_` instead, so progress can still be read meanwhile.
void HttpDownloadService::ParallelProgressState::start(const CompletedRange& range) {
  std::lock_guard lock(stateLock_);
  active_[range] = 0;
}

void HttpDownloadService::ParallelProgressState::update(const CompletedRange& range, std::int64_t bytes) {
  std::lock_guard lock(stateLock_);
  // A retry sets its range back to 0 through here, so the total from received() can go down.
  active_[range] = std::clamp<std::int64_t>(bytes, 0, range.length());
}

// Erasing a range that is not there does nothing, so complete() and downloadRange may both call
// this for the same failure.
void HttpDownloadService::ParallelProgressState::stop(const CompletedRange& range) {
  std::lock_guard lock(stateLock_);
  active_.erase(range);
}

void HttpDownloadService::ParallelProgressState::complete(const CompletedRange& range) {
  try {
    // Serialises completions: two of them working from the same old manifest would each lose the
    // other's range. manifest() takes `stateLock_` itself, so the copy is made before that lock is
    // taken below.
    completionLock_.withLock([&] {
      // The bytes must reach the disk before the manifest names them, or a later run could trust a
      // range that was not stored.
      sink_.sync();
      // Only completions change the manifest, and they hold the completion lock.
      RangeManifest next = manifest();
      next.completed.push_back(range);
      // isManifestUsable accepts only the normalized form. With {0,99} and {200,299} done, adding
      // {100,199} leaves the single range {0,299}.
      next.completed = normalizeRanges(next.completed, next.expectedBytes);
      // Written before the fields in memory change; if this throws, the range does not count as
      // completed there.
      writeManifest(sink_, partialPath_, next);
      // One step: `received` never counts the range twice or not at all.
      std::lock_guard lock(stateLock_);
      active_.erase(range);
      completedBytes_ = next.completedBytes();
      manifest_ = std::move(next);
    });
  } catch (...) {
    // Both locks have been released by the time this runs, so stop() can take `stateLock_`.
    stop(range);
    throw;
  }
}

// With 100 bytes completed and ranges at 30 and 20 in flight this gives 150. All parts are read
// under one lock, so a range moving from active to completed is counted once.
std::int64_t HttpDownloadService::ParallelProgressState::received() const {
  std::int64_t sum;
  std::int64_t expected;
  {
    std::lock_guard lock(stateLock_);
    sum = completedBytes_;
    for (const auto& [range, bytes] : active_) sum += bytes;
    expected = manifest_.expectedBytes;
  }
  return std::min(sum, expected);
}

// Returns a copy, so callers can work on it without holding the lock.
RangeManifest HttpDownloadService::ParallelProgressState::manifest() const {
  std::lock_guard lock(stateLock_);
  return manifest_;
}

// --- The service ----------------------------------------------------------------------------

HttpDownloadService::HttpDownloadService(std::shared_ptr<platform::HttpClient> httpClient,
                                         DownloadConfiguration configuration, std::shared_ptr<IFileSink> sink,
                                         std::chrono::milliseconds socketTimeout)
    : httpClient_(std::move(httpClient)),
      configuration_(configuration),
      sink_(std::move(sink)),
      socketTimeout_(socketTimeout) {}

std::shared_ptr<IDownloadService> createHttpDownloadService(std::shared_ptr<platform::HttpClient> httpClient,
                                                            DownloadConfiguration configuration) {
  return std::make_shared<HttpDownloadService>(std::move(httpClient), configuration,
                                               std::make_shared<AppleDownloadSink>());
}

void HttpDownloadService::deleteFinal(const std::string& targetPath) {
  sink_->remove(targetPath);
  sink_->deleteMetadata(targetPath);
}

void HttpDownloadService::discardPartial(const std::string& targetPath) {
  deletePartialFiles(*sink_, targetPath + ".part");
}

std::int64_t HttpDownloadService::fileSize(const std::string& path) { return sink_->size(path); }

std::int64_t HttpDownloadService::freeDiskSpace(const std::string& dir) { return sink_->freeDiskSpace(dir); }

platform::Flow<DownloadProgress> HttpDownloadService::download(const std::string& url, const std::string& targetPath,
                                                               std::int64_t expectedBytes) {
  // Runs later, once per collection, so the arguments are captured by value. The service is
  // captured as a plain pointer and must outlive the collection. A bad size therefore fails the
  // collection, not the call to download().
  return platform::channelFlow<DownloadProgress>([this, url, targetPath, expectedBytes](Progress& progress) {
    if (expectedBytes < 1) throw IllegalArgumentError("Expected download size must be positive");
    mutex_.withLock([&] { executeDownload(progress, url, targetPath, expectedBytes); });
  });
}

void HttpDownloadService::executeDownload(Progress& progress, const std::string& url, const std::string& targetPath,
                                          std::int64_t expectedBytes) {
  const std::string partialPath = targetPath + ".part";
  IFileSink& sink = *sink_;

  // First comes the manifest of a parallel run. It is looked at before the file's size, because a
  // file sized for parallel writing looks complete however few ranges have arrived.
  std::optional<RangeManifest> kept;
  if (auto text = sink.readMetadata(rangesPath(partialPath))) {
    auto decoded = decodeManifest(*text);
    if (decoded && isManifestUsable(*decoded, url, expectedBytes, sink.size(partialPath), true)) {
      kept = std::move(decoded);
    } else {
      // Without a usable manifest, nothing tells which parts of the file are real, so everything
      // goes.
      sink.remove(partialPath);
      deleteRangeManifest(sink, partialPath);
    }
  }

  // Describes only a file written front to back by a sequential run; it stays 0 when a manifest is
  // kept.
  std::int64_t existingBytes = 0;
  std::optional<RemoteValidator> storedValidator;
  if (!kept) {
    existingBytes = sink.size(partialPath);
    if (existingBytes > expectedBytes) {
      sink.remove(partialPath);
      deleteRangeManifest(sink, partialPath);
      existingBytes = 0;
    } else if (existingBytes >= 1) {
      // Sequential bytes form an unbroken prefix, so a strong tag is enough to vouch for them.
      // Without one they stay on disk for now, count as untrusted and are removed further down.
      auto text = sink.readMetadata(partialPath);
      if (isStrongValidator(text)) storedValidator = RemoteValidator{"ETag", *text};
    }
  }

  const std::optional<RemoteValidator> probeValidator = kept ? std::optional(kept->validator) : storedValidator;
  // A manifest with {0,99} and {300,399} gives 200; 500 sequential bytes give 500 with a strong
  // tag and 0 without.
  const std::int64_t trustedBytes = kept ? kept->completedBytes() : (storedValidator ? existingBytes : 0);
  progress.send({trustedBytes, expectedBytes});

  auto answer = probeRangeWithRetry(url, expectedBytes, probeValidator);
  // The stored bytes belong to another version, so they are dropped and the server is asked again.
  // Without a validator to compare, probeRange does not answer Changed, so one repetition is
  // enough.
  if (std::holds_alternative<probe_result::Changed>(answer)) {
    sink.remove(partialPath);
    deleteRangeManifest(sink, partialPath);
    kept.reset();
    // Together with the reset above, this keeps the branches below from carrying over bytes that
    // were just deleted, even though `storedValidator` is still set.
    existingBytes = 0;
    if (trustedBytes >= 1) progress.send({0, expectedBytes});
    answer = probeRangeWithRetry(url, expectedBytes, std::nullopt);
  }

  // Every byte is already on disk and the version matches, so the file is finished without a
  // transfer, even though the server does not honour ranges.
  if (std::holds_alternative<probe_result::UnchangedSequential>(answer) && trustedBytes == expectedBytes) {
    if (kept) {
      downloadParallel(progress, url, partialPath, targetPath, *kept);
    } else {
      downloadSequential(progress, url, partialPath, targetPath, expectedBytes);
    }
    return;
  }

  if (auto* supported = std::get_if<probe_result::Supported>(&answer)) {
    const auto& validator = supported->validator;
    std::vector<CompletedRange> carried;
    if (kept && kept->validator == validator) {
      carried = kept->completed;
    } else if (existingBytes >= 1 && storedValidator == validator) {
      // Turns the sequential prefix into a completed range: 500 bytes become {0,499}.
      carried.push_back({0, existingBytes - 1});
    } else if (existingBytes >= 1) {
      sink.remove(partialPath);
      deleteRangeManifest(sink, partialPath);
    }
    // Uses the current segment size, not the stored one. Completed ranges do not depend on it;
    // only the gaps are cut differently.
    RangeManifest manifest{1,          url, expectedBytes, validator, configuration_.segmentBytes,
                           normalizeRanges(carried, expectedBytes)};
    try {
      downloadParallel(progress, url, partialPath, targetPath, manifest);
    } catch (const ParallelFallbackException&) {
      // The parallel file has its full length but may contain gaps, so it must be gone before
      // downloadSequential looks at its size. Other failures pass through and leave the file and
      // manifest for a later run.
      deletePartialFiles(sink, partialPath);
      downloadSequential(progress, url, partialPath, targetPath, expectedBytes);
    }
    return;
  }

  // The sequential request starts at byte 0 and cannot extend what is there. An old manifest must
  // go as well, because the next run would read it first.
  if (kept || existingBytes >= 1) {
    sink.remove(partialPath);
    deleteRangeManifest(sink, partialPath);
  }
  downloadSequential(progress, url, partialPath, targetPath, expectedBytes);
}

ProbeResult HttpDownloadService::probeRangeWithRetry(const std::string& url, std::int64_t expectedBytes,
                                                     const std::optional<RemoteValidator>& probeValidator) {
  for (int attempt = 1;; ++attempt) {
    try {
      return probeRange(url, expectedBytes, probeValidator);
    } catch (const CancellationError&) {
      // Cancellation and final HTTP statuses are caught ahead of the general clause, which would
      // otherwise retry them.
      throw;
    } catch (const DownloadHttpException&) {
      throw;
    } catch (const std::exception&) {
      if (attempt == kAttempts) throw;
    }
    platform::delay(retryWait(attempt));
  }
}

ProbeResult HttpDownloadService::probeRange(const std::string& url, std::int64_t expectedBytes,
                                            const std::optional<RemoteValidator>& probeValidator) {
  // Asks for the first byte only. With If-Range, a server that honours ranges answers 206 if the
  // stored version is current, and 200 with the whole file if it is not.
  auto response = openRequest(url, "bytes=0-0",
                               probeValidator ? std::optional(probeValidator->value) : std::nullopt);
  const long status = response->status();
  const auto& headers = response->headers();
  if (status == 206) {
    auto range = contentRangeOf(headers);
    // For an expected size of 500 only "bytes 0-0/500" passes; "bytes 0-0/400" describes a
    // different file size.
    if (!range || range->start != 0 || range->endInclusive != 0 || range->total != expectedBytes) {
      return probe_result::Unsupported{};
    }
    auto validator = validatorOf(headers);
    // Without a strong tag the later range requests could not be tied to one version, so parallel
    // transfer is ruled out.
    if (!validator) return probe_result::Unsupported{};
    if (probeValidator && *validator != *probeValidator) return probe_result::Changed{};
    if (readBodyLength(*response, 1) != 1) return probe_result::Unsupported{};
    return probe_result::Supported{*validator};
  }
  // A 200 carries the whole file: its body is left unread, and releasing the response aborts it.
  if (status == 200) {
    // With nothing stored to compare, a whole-file answer only says that ranges are not honoured.
    if (!probeValidator) return probe_result::Unsupported{};
    auto validator = validatorOf(headers);
    if (!validator || *validator != *probeValidator) return probe_result::Changed{};
    auto length = contentLengthOf(headers);
    // A missing length is no contradiction; only a stated, different one counts as a change.
    if (length && *length != expectedBytes) return probe_result::Changed{};
    return probe_result::UnchangedSequential{};
  }
  if (isRetryable(status)) throw RetryableRangeException(status);
  throw DownloadHttpException(status);
}

void HttpDownloadService::downloadParallel(Progress& progress, const std::string& url, const std::string& partialPath,
                                           const std::string& targetPath, const RangeManifest& manifest) {
  IFileSink& sink = *sink_;
  const std::int64_t expectedBytes = manifest.expectedBytes;
  // Written before the file gets its full length. Otherwise a run that ended here could leave a
  // full-size file beside an old sequential tag, and the next run would take it for complete.
  writeManifest(sink, partialPath, manifest);
  try {
    sink.openRandomAccess(partialPath, expectedBytes);
    const auto missing = missingSegments(manifest);
    ParallelProgressState state(sink, partialPath, manifest);
    // Nothing is missing when an earlier run fetched all ranges but did not get as far as the
    // rename; the checks, the sync and the promotion below still run.
    if (!missing.empty()) {
      platform::Channel<CompletedRange> queue(platform::kUnlimited);
      for (const auto& range : missing) queue.send(range);
      // All segments are queued before the workers start, and closing the queue lets each worker's
      // loop end once it is drained.
      queue.close();
      // No more workers than segments: with 8 allowed and 3 segments missing, 3 start.
      const auto workers = std::min<std::size_t>(configuration_.maxParallelRequests, missing.size());
      platform::withChildScope([&](platform::Scope& scope) {
        auto progressJob = scope.launch([&] {
          std::int64_t last = state.received();
          const auto interval = std::chrono::milliseconds(configuration_.progressIntervalMillis);
          // The loop has no exit of its own; the cancel after the workers have been joined ends
          // it.
          while (true) {
            platform::delay(interval);
            // A retried range drops back to 0, but reports must not go backwards. If 150 was
            // reported and a range holding 50 restarts, nothing is sent until the total passes
            // 150.
            const std::int64_t now = std::max(state.received(), last);
            if (now != last) {
              progress.send({now, expectedBytes});
              last = now;
            }
          }
        });
        std::vector<std::shared_ptr<platform::Job>> jobs;
        // Each worker allocates one buffer and reuses it for every range it takes, so buffers are
        // not shared between workers.
        for (std::size_t i = 0; i < workers; ++i) {
          jobs.push_back(scope.launch([&] {
            std::vector<char> buffer(static_cast<std::size_t>(configuration_.bufferBytes));
            while (auto range = queue.receiveCatching()) downloadRange(url, manifest, *range, state, buffer);
          }));
        }
        for (const auto& job : jobs) job->join();
        progressJob->cancel("Every range has ended");
      });
    }
    // Completeness is judged by the manifest, because the file has had its full size since it was
    // opened.
    if (state.manifest().completedBytes() != expectedBytes) {
      throw IllegalStateError("Parallel download did not complete every byte range");
    }
    if (sink.size(partialPath) != expectedBytes) {
      throw IllegalStateError("Downloaded file does not match its expected size");
    }
    sink.sync();
  } catch (...) {
    // Only closes: the partial file and its manifest stay, so a later run can pick up the
    // completed ranges.
    sink.close();
    throw;
  }
  sink.close();
  sink.promote(partialPath, targetPath);
  // Deleted only after the rename. The other way round, an interruption would leave a full-size
  // partial file with nothing to say which bytes are real.
  deleteRangeManifest(sink, partialPath);
  progress.send({expectedBytes, expectedBytes});
}

void HttpDownloadService::downloadRange(const std::string& url, const RangeManifest& manifest,
                                        const CompletedRange& range, ParallelProgressState& state,
                                        std::vector<char>& buffer) {
  state.start(range);
  try {
    for (int attempt = 1;; ++attempt) {
      // Each attempt fetches the range from its start again, so bytes counted by the failed
      // attempt are taken back.
      state.update(range, 0);
      try {
        transferRange(url, manifest, range, state, buffer);
        break;
      } catch (const CancellationError&) {
        throw;
      } catch (const ParallelFallbackException&) {
        // Trying again would not help when the server's answers no longer fit the manifest;
        // executeDownload switches to a sequential download instead.
        throw;
      } catch (const DownloadSinkWriteException& e) {
        // A failed local write is not retried. The wrapper only marked it as such, so the sink's
        // own exception is passed on.
        if (e.cause()) std::rethrow_exception(e.cause());
        throw;
      } catch (const DownloadHttpException&) {
        throw;
      } catch (const std::exception&) {
        if (attempt == kAttempts) throw;
      }
      platform::delay(retryWait(attempt));
    }
    // Outside the retry loop: a failed sync or manifest write ends the range instead of fetching
    // it again.
    state.complete(range);
  } catch (...) {
    state.stop(range);
    throw;
  }
}

void HttpDownloadService::transferRange(const std::string& url, const RangeManifest& manifest,
                                        const CompletedRange& range, ParallelProgressState& state,
                                        std::vector<char>& buffer) {
  // A range {4,7} is asked for as "bytes=4-7". The manifest's tag goes along as If-Range, so a
  // changed file arrives as a 200 and not as a part of the new version.
  auto response = openRequest(url, "bytes=" + std::to_string(range.start) + "-" + std::to_string(range.endInclusive),
                              manifest.validator.value);
  const long status = response->status();
  const auto& headers = response->headers();
  if (status == 200) throw ParallelFallbackException("Server stopped honoring byte ranges");
  if (isRetryable(status)) throw RetryableRangeException(status);
  if (status != 206) throw DownloadHttpException(status);
  auto validator = validatorOf(headers);
  // A 206 must repeat the tag of the manifest, or bytes of two versions could end up in one file.
  if (!validator || *validator != manifest.validator) throw ParallelFallbackException("Download validator changed");
  auto contentRange = contentRangeOf(headers);
  // The range has to match exactly, because the bytes are written from range.start on without
  // further checks of where they belong.
  if (!contentRange || contentRange->start != range.start || contentRange->endInclusive != range.endInclusive ||
      contentRange->total != manifest.expectedBytes) {
    throw ParallelFallbackException("Server returned an inconsistent Content-Range");
  }
  auto length = contentLengthOf(headers);
  if (length && *length != range.length()) throw ParallelFallbackException("Server returned an inconsistent range length");

  std::int64_t written = 0;
  while (written < range.length()) {
    // Limited to what the range still needs, so a write cannot spill into a neighbouring range
    // that another worker is filling. With a 64-byte buffer and 10 bytes left, it asks for 10.
    const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(std::ssize(buffer), range.length() - written));
    const std::int32_t count = readBuffered(*response, buffer, want);
    if (count == -1) break;
    try {
      sink_->writeAt(range.start + written, buffer, count);
    } catch (...) {
      // Cancellation must go out as itself. Any other failure is wrapped, so that downloadRange
      // can tell a disk error from a network error it should retry.
      platform::rethrowIfCancelled();
      throw DownloadSinkWriteException(std::current_exception());
    }
    written += count;
    state.update(range, written);
  }
  if (written != range.length()) throw DownloadIncompleteException(written, range.length());
  // One more read must find the end of the body. An extra byte means the answer was not the range
  // asked for, even though the first bytes filled it.
  if (readBuffered(*response, buffer, 1) != -1) {
    throw ParallelFallbackException("Server returned more range bytes than expected");
  }
}

void HttpDownloadService::downloadSequential(Progress& progress, const std::string& url,
                                             const std::string& partialPath, const std::string& targetPath,
                                             std::int64_t expectedBytes) {
  IFileSink& sink = *sink_;
  auto requireExpectedSize = [&] {
    if (sink.size(partialPath) != expectedBytes) {
      throw IllegalStateError("Downloaded file does not match its expected size");
    }
  };
  const std::int64_t size = std::min(sink.size(partialPath), expectedBytes);
  std::optional<std::string> validatorText;
  if (size >= 1) validatorText = sink.readMetadata(partialPath);

  // Taken when executeDownload found all bytes present and the server confirmed their version. A
  // fresh download comes here with its partial file already removed.
  if (size == expectedBytes && validatorText) {
    // Complete already: make it durable and put it in place without a request.
    requireExpectedSize();
    try {
      // Opened only to sync: the earlier run may have ended before its bytes were made durable.
      sink.openAppend(partialPath);
      sink.sync();
    } catch (...) {
      sink.close();
      throw;
    }
    sink.close();
    requireExpectedSize();
  } else {
    auto response = openRequest(url, std::nullopt, std::nullopt);
    if (response->status() != 200) throw DownloadHttpException(response->status());
    // Old bytes are dropped only after a 200 has arrived, so a refused request leaves the disk
    // untouched.
    sink.remove(partialPath);
    sink.deleteMetadata(partialPath);
    auto length = contentLengthOf(response->headers());
    if (length && *length != expectedBytes) {
      throw DownloadProtocolException("Server returned an inconsistent download length");
    }
    if (auto tag = platform::HttpResponse{0, response->headers(), {}}.header("ETag")) {
      // Stored before the first byte, so that an interrupted file can be matched to its version
      // later. The tag is kept as sent, even a weak one; isStrongValidator judges it when it is
      // read back.
      sink.writeMetadata(partialPath, *tag);
    }
    progress.send({0, expectedBytes});
    std::vector<char> buffer(static_cast<std::size_t>(configuration_.bufferBytes));
    const auto interval = std::chrono::milliseconds(configuration_.progressIntervalMillis);
    auto mark = platform::TimeMark::markNow(platform::currentClock());
    try {
      sink.openAppend(partialPath);
      std::int64_t received = 0;
      while (received < expectedBytes) {
        const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(std::ssize(buffer), expectedBytes - received));
        const std::int32_t count = readBuffered(*response, buffer, want);
        if (count == -1) break;
        sink.append(buffer, count);
        received += count;
        // Checked after each chunk, so no report is sent while the server is silent.
        if (mark.elapsedNow() >= interval) {
          progress.send({received, expectedBytes});
          mark = platform::TimeMark::markNow(platform::currentClock());
        }
      }
      if (received != expectedBytes) throw DownloadIncompleteException(received, expectedBytes);
      // Asks for one byte past the expected size; anything but the end of the body means this is
      // not the expected file.
      if (readBuffered(*response, buffer, 1) != -1) {
        throw DownloadProtocolException("Server returned more bytes than expected");
      }
      // Has to precede the rename, so that the target path does not receive a file whose bytes are
      // not yet flushed.
      sink.sync();
    } catch (...) {
      sink.close();
      throw;
    }
    sink.close();
    response.reset();
    requireExpectedSize();
  }
  sink.promote(partialPath, targetPath);
  deleteRangeManifest(sink, partialPath);
  progress.send({expectedBytes, expectedBytes});
}

// What a later download could keep of the partial files, and what was found.
struct HttpDownloadService::Reusable {
  // Absent means nothing can be kept, whereas 0 is a valid manifest without any completed range.
  std::optional<std::int64_t> bytes;
  // True even when the text cannot be decoded, so that reconcilePartialBytes knows there is
  // something to delete.
  bool manifestText = false;
  std::int64_t partialSize = 0;
  bool validatorText = false;
};

HttpDownloadService::Reusable HttpDownloadService::reusableBytes(const std::string& url,
                                                                 const std::string& partialPath,
                                                                 std::int64_t expectedBytes) {
  Reusable found;
  found.partialSize = sink_->size(partialPath);
  if (auto text = sink_->readMetadata(rangesPath(partialPath))) {
    found.manifestText = true;
    auto manifest = decodeManifest(*text);
    // The size is not waived here, unlike in executeDownload: an empty manifest beside a file that
    // was not yet sized counts as nothing to keep.
    if (manifest && isManifestUsable(*manifest, url, expectedBytes, found.partialSize, false)) {
      found.bytes = manifest->completedBytes();
    }
    // Returns even when the manifest was unusable. Going on would judge a full-length file with
    // gaps as if it were a sequential prefix.
    return found;
  }
  auto validator = sink_->readMetadata(partialPath);
  found.validatorText = validator.has_value();
  // Of 1000 expected bytes, a 300-byte file with a strong tag gives 300; one of 1200 bytes or with
  // a weak tag gives nothing.
  if (found.partialSize >= 1 && found.partialSize <= expectedBytes && isStrongValidator(validator)) {
    found.bytes = found.partialSize;
  }
  return found;
}

std::optional<std::int64_t> HttpDownloadService::partialBytes(const std::string& url, const std::string& targetPath,
                                                              std::int64_t expectedBytes) {
  // Only reads, and does so without `mutex_`, so it does not wait for a running download and may
  // see its files in mid-transfer.
  return reusableBytes(url, targetPath + ".part", expectedBytes).bytes;
}

std::optional<std::int64_t> HttpDownloadService::reconcilePartialBytes(const std::string& url,
                                                                       const std::string& targetPath,
                                                                       std::int64_t expectedBytes) {
  return mutex_.withLock([&] {
    const std::string partialPath = targetPath + ".part";
    auto found = reusableBytes(url, partialPath, expectedBytes);
    // Covers leftovers without a partial file as well, such as a validator text on its own. When
    // nothing was found, nothing is deleted.
    if (!found.bytes && (found.manifestText || found.partialSize > 0 || found.validatorText)) {
      sink_->remove(partialPath);
      deleteRangeManifest(*sink_, partialPath);
    }
    return found.bytes;
  });
}

std::unique_ptr<platform::HttpResponseStream> HttpDownloadService::openRequest(
    const std::string& url, const std::optional<std::string>& range, const std::optional<std::string>& ifRange) {
  platform::HttpRequest request;
  request.method = "GET";
  request.url = url;
  // No limit on the whole request, so a large file may take as long as it needs; silence
  // ends the attempt instead.
  request.requestTimeout = std::optional<std::chrono::milliseconds>();
  request.socketTimeout = std::optional(socketTimeout_);
  // A plain header: curl's own encoding option would decode the body and shift the offsets.
  request.headers.emplace_back("Accept-Encoding", "identity");
  if (range) request.headers.emplace_back("Range", *range);
  // Callers pass this only together with a range, since If-Range has no meaning without one.
  if (ifRange) request.headers.emplace_back("If-Range", *ifRange);
  return httpClient_->open(std::move(request));
}

std::int32_t HttpDownloadService::readBuffered(platform::HttpResponseStream& body, std::vector<char>& buffer,
                                               std::int32_t length) {
  // Checked before each read, which gives long transfers a regular point at which to notice
  // cancellation.
  platform::ensureActive();
  const auto count = body.readInto(buffer.data(), static_cast<std::size_t>(length));
  // Turns a count of 0 into -1, the end mark callers test for. `length` must be at least 1 and fit
  // the buffer.
  return count == 0 ? -1 : static_cast<std::int32_t>(count);
}

std::int64_t HttpDownloadService::readBodyLength(platform::HttpResponseStream& body, std::int64_t limit) {
  // Sized to the smaller of the configured buffer and the limit, so the probe's limit of 1
  // allocates a single byte.
  std::vector<char> buffer(static_cast<std::size_t>(
      std::max<std::int64_t>(1, std::min<std::int64_t>(configuration_.bufferBytes, limit))));
  std::int64_t read = 0;
  while (read < limit) {
    const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(std::ssize(buffer), limit - read));
    const auto count = readBuffered(body, buffer, want);
    if (count == -1) break;
    read += count;
  }
  return read;
}

}  // namespace lumar
