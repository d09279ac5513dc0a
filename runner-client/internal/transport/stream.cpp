/*
 * Runs progress streams, each with two background threads. Opening one registers it under a random
 * id and starts a reader, which posts the box to the host, cuts the answer into frames and puts
 * each into the stream's single slot as an encoded reply; "stream_next" calls take them out one by
 * one. The reader's final result goes through the same slot before the stream is marked closed.
 * The second thread waits for the context to end and then frees the stream's place. The streams_
 * map is guarded by streamsMu_, and a stream's slot and flags by its own mutex.
 */
#include "runner-client/internal/transport/stream.hpp"

#include <sodium.h>

#include "runner-client/internal/support/fault.hpp"
#include "runner-client/internal/support/patterns.hpp"
#include "runner-client/internal/transport/envelope.hpp"
#include "runner-client/internal/transport/stage.hpp"

namespace vorla::runnerclient {

namespace {

constexpr std::size_t kStreamIdText = 32;
constexpr std::size_t kMaxStreams = 4;
constexpr std::size_t kMaxFrames = 256;
constexpr std::size_t kMaxFrameBytes = 2097394;
constexpr std::size_t kMaxStreamBytes = 67108864;
constexpr std::string_view kStreamType = "application/vnd.vorla.runner-stream";

// Cuts the answer into length-prefixed frames as its bytes arrive and hands each on.
class FrameReader {
 public:
  explicit FrameReader(Gateway::Stream& stream) : stream_(stream) {}

  // False stops the transfer; `verdict` then holds the final result.
  bool feed(long status, const std::string& contentType, std::span<const std::uint8_t> data) {
    // Status and media type are checked once, before the first byte is read as a frame header.
    if (!headChecked_) {
      headChecked_ = true;
      if (status != 200) return stop(statusVerdict(status));
      if (!mediaTypeIs(contentType, kStreamType)) return stop(errorReply("protocol"));
    }
    std::size_t at = 0;
    while (at < data.size()) {
      // The four length bytes may arrive in separate pieces, so length_ keeps count across calls.
      // They are read high byte first: 00 00 01 02 announces a frame of 258 bytes.
      if (length_ < 4) {
        header_[length_++] = data[at++];
        if (length_ < 4) continue;
        std::size_t frameLength = (std::size_t{header_[0]} << 24) | (std::size_t{header_[1]} << 16) |
                                  (std::size_t{header_[2]} << 8) | header_[3];
        // Both limits are checked before the reserve below, so an announced length cannot make it
        // ask for more than kMaxFrameBytes.
        if (frameLength == 0 || frameLength > kMaxFrameBytes) return stop(errorReply("protocol"));
        total_ += frameLength;
        if (total_ > kMaxStreamBytes) return stop(errorReply("protocol"));
        want_ = frameLength;
        frame_.clear();
        frame_.reserve(frameLength);
        continue;
      }
      // Takes what the frame still lacks or what this piece holds, whichever is less; with 258
      // wanted, 200 held and 100 arriving, 58 are taken and 42 start the next header.
      std::size_t n = std::min(want_ - frame_.size(), data.size() - at);
      frame_.insert(frame_.end(), data.begin() + at, data.begin() + at + n);
      at += n;
      if (frame_.size() == want_) {
        Reply reply;
        reply.body = std::move(frame_);
        // A moved-from buffer has no promised content, so a new empty one replaces it before the
        // next frame.
        frame_ = SecretBytes();
        length_ = 0;
        // Blocks while the slot is full, which holds the transfer back to the pace of the pollers.
        // False means the stream's context has ended.
        bool delivered = stream_.deliver(encodeReply(reply));
        if (!delivered) {
          Reply done;
          done.done = true;
          return stop(done);
        }
        // The 256th frame is still delivered, and the stream then ends with "protocol".
        if (++frames_ >= kMaxFrames) return stop(errorReply("protocol"));
      }
    }
    return true;
  }

  bool headChecked() const { return headChecked_; }
  // Also true after a partial length header, as length_ returns to 0 only when a frame is
  // complete.
  bool midFrame() const { return length_ > 0; }
  std::optional<Reply> verdict;

  static Reply statusVerdict(long status) {
    if (status == 401 || status == 403) return errorReply("authorization");
    if (status == 429) return errorReply("busy");
    return errorReply("unavailable");
  }

 private:
  bool stop(Reply reply) {
    verdict = std::move(reply);
    return false;
  }

  Gateway::Stream& stream_;
  bool headChecked_ = false;
  std::uint8_t header_[4] = {};
  std::size_t length_ = 0;
  std::size_t want_ = 0;
  std::size_t frames_ = 0;
  std::size_t total_ = 0;
  SecretBytes frame_;
};

}  // namespace

Reply Gateway::streamCall(const std::string& endpoint, const std::string& operation, const SecretBytes& bodyText) {
  SecretBytes body;
  if (!decodeBase64Strict(asText(bodyText), body)) return errorReply("protocol");
  if (operation == "stream_open") {
    if (!validEnvelope(body, kMaxFrameBytes)) return errorReply("protocol");
    return openStream(endpoint, body);
  }
  // The id is 16 random bytes written as lower-case hex, hence 32 characters.
  if (body.size() != kStreamIdText) return errorReply("protocol");
  std::string id(body.begin(), body.end());
  std::shared_ptr<Stream> stream;
  {
    std::lock_guard lock(streamsMu_);
    auto it = streams_.find(id);
    if (it != streams_.end()) {
      stream = it->second;
      // Erasing only drops the map's reference; the local pointer keeps the stream alive for the
      // end() below, which runs without streamsMu_.
      if (operation == "stream_close") streams_.erase(it);
    }
  }
  // Closing an unknown or already closed id also answers done, so a close may be repeated.
  if (operation == "stream_close") {
    if (stream) stream->end();
    Reply reply;
    reply.done = true;
    return reply;
  }
  if (!stream) return errorReply("unavailable");
  std::unique_lock lock(stream->mutex);
  stream->context->waitUntil(lock, stream->cv, SteadyClock::now() + settings_.streamPoll,
                             [&] { return stream->slot.has_value() || stream->closed; });
  Reply reply;
  // The slot is looked at before closed, because the final result may still lie in it when the
  // reader has already closed the stream.
  if (stream->slot) {
    SecretBytes taken = std::move(*stream->slot);
    stream->slot.reset();
    // Wakes a reader waiting in deliver for the slot to empty.
    stream->cv.notify_all();
    lock.unlock();
    reply.encoded = std::move(taken);
    return reply;
  }
  // A stream whose final result was lost to its end is unavailable, as it is while its reader
  // is still winding down: which of the two a poll sees first must not change the answer.
  if (stream->closed && !stream->finalLost) {
    reply.done = true;
    return reply;
  }
  if (stream->closed) return errorReply("unavailable");
  if (stream->context->done()) return errorReply("unavailable");
  reply.waiting = true;
  return reply;
}

Reply Gateway::openStream(const std::string& endpoint, const SecretBytes& box) {
  if (sodium_init() < 0) return errorReply("unavailable");
  std::uint8_t raw[16];
  randombytes_buf(raw, sizeof raw);
  std::string id = lowerHex(raw);
  auto stream = std::make_shared<Stream>();
  // The lifetime counts from here and covers the whole stream, connecting included.
  stream->context = Context::withTimeout(settings_.streamLifetime);
  {
    std::lock_guard lock(streamsMu_);
    // An ended stream's place is free even before its reaper has run.
    std::erase_if(streams_, [](const auto& entry) { return entry.second->context->done(); });
    // A stream whose reader has finished still holds its place until it is closed or its lifetime
    // ends, because finishing does not end the context.
    if (streams_.size() >= kMaxStreams) {
      stream->context->cancel();
      return errorReply("unavailable");
    }
    streams_[id] = stream;
  }
  // The task outlives this call, so it needs its own copy of the box.
  SecretBytes copy = box;
  startTask(stream, [this, stream, endpoint, copy = std::move(copy)]() mutable {
    readerTask(stream, endpoint, std::move(copy));
  });
  startTask(stream, [this, stream, id] { reaperTask(stream, id); });
  Reply reply;
  reply.stream = id;
  return reply;
}

void Gateway::readerTask(std::shared_ptr<Stream> stream, std::string endpoint, SecretBytes box) {
  SecretBytes final;
  try {
    final = encodeReply(readStream(stream, endpoint, box));
  } catch (...) {
    // An exception leaving a thread's function would terminate the process, so whatever readStream
    // does not handle becomes a reply.
    final = encodeReply("untrusted");
  }
  // Delivery comes before close: a poll that saw closed with an empty slot and no lost result
  // would answer done and hide this one.
  bool delivered = stream->deliver(std::move(final));
  stream->close(delivered);
}

Reply Gateway::readStream(const std::shared_ptr<Stream>& stream, const std::string& endpoint, const SecretBytes& box) {
  FrameReader reader(*stream);
  HttpResponse response;
  try {
    // No retry, so a key rejection is reported as "key_changed". The body limit is left open
    // because FrameReader applies its own limits.
    response = send(stream->context, endpoint, "POST", "/progress-stream", "application/octet-stream",
                    std::string(kStreamType), box, settings_.streamLifetime, false, SIZE_MAX,
                    [&](long status, const std::string& type, std::span<const std::uint8_t> data) {
                      return reader.feed(status, type, data);
                    });
  } catch (const std::exception&) {
    auto error = std::current_exception();
    // Tested before refused, which would report this fault as "untrusted".
    if (hasFault(error, Fault::Request)) return errorReply("protocol");
    return refused(error);
  }
  if (reader.verdict) return *reader.verdict;
  // An answer without body bytes does not reach feed, so its status and type are checked here; an
  // empty 200 of the right type counts as done.
  if (!reader.headChecked()) {
    if (response.status != 200) return FrameReader::statusVerdict(response.status);
    if (!mediaTypeIs(response.contentType, kStreamType)) return errorReply("protocol");
  }
  if (response.bodyError || reader.midFrame()) return errorReply("protocol");
  Reply done;
  done.done = true;
  return done;
}

void Gateway::reaperTask(std::shared_ptr<Stream> stream, std::string id) {
  {
    std::unique_lock lock(stream->mutex);
    // The condition is always false, so only the end of the context, by timeout or by end(),
    // finishes the wait.
    stream->context->waitUntil(lock, stream->cv, SteadyClock::time_point::max(), [] { return false; });
  }
  std::lock_guard lock(streamsMu_);
  auto it = streams_.find(id);
  if (it != streams_.end() && it->second == stream) streams_.erase(it);
}

}  // namespace vorla::runnerclient
