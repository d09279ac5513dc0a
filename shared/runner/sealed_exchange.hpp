#pragma once
// One end-to-end encrypted command to the runner over a sealed session box, as the PIN guard
// and host join clients send it: the plaintext goes out under a frame binding with a fresh
// request id, the reply frame is opened under the matching binding and read as one JSON
// object. Secrets live only in byte buffers that are wiped on every path.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

// The binding values of one exchange, borrowed from the caller's session.
struct FrameIdentity {
  const std::string& enrollmentId;
  std::int64_t generation;
  const std::string& deviceKeyId;
  const platform::Bytes& deviceSeed;
  const platform::Bytes& runnerPublicKey;
};

class SealedRunnerExchange {
 public:
  static constexpr std::size_t MAX_FRAME_BYTES = 65'778;

  // Carries a request frame, returns the reply frame.
  using Send = std::function<platform::Bytes(const platform::Bytes& frame)>;
  // Sees the plain reply bytes before they are parsed and may change them in place.
  using ReplyHook = std::function<void(platform::Bytes& plainReply)>;
  // Judges the parsed reply inside the exchange (its failures are the exchange's).
  using Inspect = std::function<void(const Json& reply)>;
  // Test seam: sees every secret buffer of the exchange just before it is dropped.
  using ReleaseObserver = std::function<void(std::string_view name, const platform::Bytes& buffer)>;

  explicit SealedRunnerExchange(std::shared_ptr<encryption::ICryptoBox> crypto);

  // Runs one attempt, and once more after a runner key change (a second change is
  // UNAVAILABLE). Cancellation and RunnerClientException pass, and so do the exception types
  // `passes` accepts; any other ordinary failure becomes PROTOCOL. Wipes `plaintext`.
  Json run(platform::Bytes& plaintext, const FrameIdentity& identity, const Send& send, const ReplyHook& hook,
           const Inspect& inspect, const std::function<bool(const std::exception_ptr&)>& passes = {}) const;

  void setReleaseObserverForTests(ReleaseObserver observer) { releaseObserver_ = std::move(observer); }
  encryption::ICryptoBox& crypto() const { return *crypto_; }
  const std::shared_ptr<encryption::ICryptoBox>& cryptoPointer() const { return crypto_; }

  // Wipes the buffer (after showing it to the test observer).
  void release(std::string_view name, platform::Bytes& buffer) const;

 private:
  Json attempt(const platform::Bytes& plaintext, const FrameIdentity& identity, const platform::Bytes& devicePublicKey,
               const Send& send, const ReplyHook& hook, const Inspect& inspect) const;

  std::shared_ptr<encryption::ICryptoBox> crypto_;
  mutable encryption::RunnerTransportCipher cipher_;
  ReleaseObserver releaseObserver_;
};

// The text of a JSON string literal for `text` (quoted and escaped), as bytes.
platform::Bytes jsonStringBytes(std::string_view text);
// Appends the lower-case hex of `bytes` straight into `out` (never through a text).
void appendHex(platform::Bytes& out, const platform::Bytes& bytes);
void appendText(platform::Bytes& out, std::string_view text);

}  // namespace vorla::runner
