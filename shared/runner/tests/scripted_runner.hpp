/*
 * Lets client tests run their real sealing and opening code without a network. A request box loses
 * its outer header, the binding is read from the frame, and the frame is decrypted with the
 * runner's seed and recorded; the scripted reply is then encrypted for the device key named in
 * that binding. Sessions must come from makeSession with the same ScriptedRunner, since its public
 * key has to match that seed. Answers have to be scripted before an exchange, and streamScript set
 * before a stream is collected. The session source and the anchor at the end count their calls.
 */
#pragma once
// A runner transport for client tests that plays the runner with the real frame cipher: it
// opens each request frame behind the session box (reading the binding the frame carries),
// keeps the opened request, and seals whatever reply the test scripts, bound as scripted.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/byte_reader.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::runner::testing {

using platform::Bytes;

// How one request is answered.
struct ScriptedAnswer {
  std::string body;  // the reply text
  bool keyChanged = false;  // throw RunnerKeyChangedException instead
  // None keeps the id of the opened request. Another id binds the reply to a request the client
  // did not make.
  std::optional<std::string> requestId{};  // seal for another request
  encryption::RunnerFrameDirection direction = encryption::RunnerFrameDirection::RESPONSE;
  std::int64_t sequence = 0;
};

struct OpenedRequest {
  std::string requestId;
  Json request;  // {"access_token", "command"}
  // Length of the frame as sent, still encrypted, without the box header around it.
  std::size_t frameBytes = 0;
};

// The fields of the binding every frame carries in the clear.
struct FrameBinding {
  encryption::RunnerFrameDirection direction;
  std::string enrollmentId;
  std::int64_t generation;
  std::string deviceKeyId;
  std::string requestId;
  std::int64_t sequence;
  Bytes devicePublicKey;

  // Reads by position, so the order of the reads is the layout: 4 bytes skipped, then 1 for the
  // direction, 16, 8, 16, 16 and 8 for ids and numbers, and 32 for the key, 101 bytes in all.
  // Numbers are big-endian.
  static FrameBinding of(const Bytes& frame) {
    platform::ByteReader r(platform::ByteView(frame.data(), frame.size()));
    r.skip(4);
    FrameBinding b;
    b.direction = static_cast<encryption::RunnerFrameDirection>(r.readU8());
    b.enrollmentId = model::uuidFromBytes(r.readBytes(16));
    b.generation = static_cast<std::int64_t>(r.readU64Be());
    b.deviceKeyId = model::uuidFromBytes(r.readBytes(16));
    b.requestId = model::uuidFromBytes(r.readBytes(16));
    b.sequence = static_cast<std::int64_t>(r.readU64Be());
    const auto key = r.readBytes(32);
    b.devicePublicKey.assign(key.begin(), key.end());
    return b;
  }
  // Direction, id and sequence are parameters because a reply differs from its request in them.
  // The rest stays as the request stated it.
  encryption::RunnerFrameContext context(encryption::RunnerFrameDirection d, std::string id, std::int64_t seq) const {
    return encryption::RunnerFrameContext(d, enrollmentId, generation, deviceKeyId, std::move(id), seq,
                                          devicePublicKey);
  }
};

class ScriptedRunner : public IRunnerCommandTransport {
 public:
  ScriptedRunner() {
    // Has to come before the first use of the box. The seed's public key goes into sessions, while
    // the routing pair is separate and only its public half is handed out, by host.
    crypto->initialize();
    runnerSeed = crypto->randomBytes(32);
    runnerPublicKey = crypto->seedKeypair(runnerSeed).publicKey;
    routing = crypto->seedKeypair(crypto->randomBytes(32));
  }

  // Answers in turn; the last one repeats.
  void script(ScriptedAnswer answer) { answers.push_back(std::move(answer)); }
  void reply(std::string body) { script(ScriptedAnswer{std::move(body)}); }
  // Scripted frames of the next stream, each sealed at its own sequence unless told otherwise.
  std::function<std::vector<ScriptedAnswer>(const OpenedRequest&)> streamScript;

  std::shared_ptr<const RunnerHost> host(const std::string&) override {
    std::lock_guard lock(mutex);
    ++hostCalls;
    return std::make_shared<RunnerHost>("host", routing.publicKey);
  }

  Bytes exchange(const std::string& endpoint, const Bytes& box) override {
    ScriptedAnswer answer;
    {
      std::lock_guard lock(mutex);
      ++exchangeCalls;
      endpoints.push_back(endpoint);
      if (answers.empty()) throw std::logic_error("no scripted answer");
      answer = answers.front();
      // Keeps the last answer in the queue: with A and B scripted, three calls get A, B and B.
      if (answers.size() > 1) answers.pop_front();
    }
    const Bytes frame = frameOf(box);
    const FrameBinding binding = FrameBinding::of(frame);
    opened.push_back(openRequest(frame, binding));
    // Thrown only after the request was recorded, so a test can still inspect what was sent before
    // the key change.
    if (answer.keyChanged) throw RunnerKeyChangedException();
    return sealAnswer(binding, answer);
  }

  platform::Flow<Bytes> stream(const std::string&, const Bytes& box) override {
    // The box is captured by value, because the flow's body may run after this call has returned.
    return platform::Flow<Bytes>([this, box](const platform::Flow<Bytes>::Emit& emit) {
      const Bytes frame = frameOf(box);
      const FrameBinding binding = FrameBinding::of(frame);
      OpenedRequest request = openRequest(frame, binding);
      {
        std::lock_guard lock(mutex);
        ++streamOpens;
        opened.push_back(request);
      }
      try {
        std::int64_t sequence = 0;
        // An unset streamScript would throw std::bad_function_call here, after the stream was
        // counted as open.
        for (ScriptedAnswer answer : streamScript(request)) {
          if (answer.keyChanged) throw RunnerKeyChangedException();
          // Zero means "not scripted" and becomes the frame's position. Three frames with 0, 5 and
          // 0 go out as 0, 5 and 2, since the position moves on in any case.
          if (answer.sequence == 0) answer.sequence = sequence;
          ++sequence;
          emit(sealAnswer(binding, answer));
        }
      } catch (...) {
        // A scripted key change or an exception out of emit also counts as a close, so opens and
        // closes still match. The exception goes on to the collector.
        std::lock_guard lock(mutex);
        ++streamCloses;
        throw;
      }
      std::lock_guard lock(mutex);
      ++streamCloses;
    });
  }

  // Nothing is sent back and no answer is used up; the opened text is kept for the test to
  // compare.
  void warm(const std::string&, const Bytes& box) override {
    const Bytes frame = frameOf(box);
    const FrameBinding binding = FrameBinding::of(frame);
    const Bytes body = encryption::RunnerTransportCipher(crypto).decrypt(
        binding.context(encryption::RunnerFrameDirection::REQUEST, binding.requestId, 0), runnerSeed,
        binding.devicePublicKey, frame);
    std::lock_guard lock(mutex);
    warmBodies.emplace_back(body.begin(), body.end());
  }

  // A reply as sealed for a request of `binding`.
  Bytes sealAnswer(const FrameBinding& binding, const ScriptedAnswer& answer) {
    const auto context =
        binding.context(answer.direction, answer.requestId.value_or(binding.requestId), answer.sequence);
    return encryption::RunnerTransportCipher(crypto).encrypt(context, runnerSeed, binding.devicePublicKey,
                                                             Bytes(answer.body.begin(), answer.body.end()));
  }

  std::vector<std::string> requestIds() const {
    std::vector<std::string> ids;
    for (const auto& o : opened) ids.push_back(o.requestId);
    return ids;
  }
  // Needs at least one opened request, since back() on an empty vector is undefined.
  Json lastCommand() const { return opened.back().request.at("command"); }

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  Bytes runnerSeed;
  Bytes runnerPublicKey;
  encryption::CryptoKeyPair routing;
  std::mutex mutex;
  std::deque<ScriptedAnswer> answers;
  std::vector<OpenedRequest> opened;
  std::vector<std::string> endpoints;
  std::vector<std::string> warmBodies;
  int hostCalls = 0;
  int exchangeCalls = 0;
  int streamOpens = 0;
  int streamCloses = 0;

 private:
  // Bytes 4 and 5 hold the big-endian length of the part between the 6-byte header and the frame.
  // With 0x00 and 0x50 that is 80, so the frame starts at byte 86. A box under 6 bytes makes at()
  // throw.
  static Bytes frameOf(const Bytes& box) {
    const std::size_t length = (static_cast<std::size_t>(box.at(4)) << 8) | box.at(5);
    return Bytes(box.begin() + 6 + static_cast<std::ptrdiff_t>(length), box.end());
  }
  // Always opens as direction REQUEST with sequence 0, whatever the frame states for these two.
  OpenedRequest openRequest(const Bytes& frame, const FrameBinding& binding) {
    const Bytes body = encryption::RunnerTransportCipher(crypto).decrypt(
        binding.context(encryption::RunnerFrameDirection::REQUEST, binding.requestId, 0), runnerSeed,
        binding.devicePublicKey, frame);
    return OpenedRequest{binding.requestId, parseWireJson(std::string(body.begin(), body.end())), frame.size()};
  }
};

// Hands out one session; counts the blocks it ran.
class FixedSessionSource : public IRunnerClientSessionSource {
 public:
  explicit FixedSessionSource(std::unique_ptr<RunnerClientSession> session) : session(std::move(session)) {}
  void withSession(const std::function<void(const RunnerClientSession&)>& block) override {
    // Counted before the block runs, so a block that throws is counted too.
    ++calls;
    block(*session);
  }
  std::unique_ptr<RunnerClientSession> session;
  int calls = 0;
};

class CountingAnchor : public IRunnerAnchor {
 public:
  void present(const RunnerClientSession& session) override {
    ++calls;
    presented = &session;
  }
  int calls = 0;
  // Points at the caller's session without owning it, so it may be read only while that session
  // lives.
  const RunnerClientSession* presented = nullptr;
};

inline const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
inline const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";
inline const std::string kEnrollment = "4fa0d7e6-5b8e-4f90-8b12-3c4d5e6f7081";
inline const std::string kDeviceKey = "5ab1e8f7-6c9f-4a01-9c23-4d5e6f708192";
// The quotation marks make sure that the token is escaped properly when it goes into the request
// JSON.
inline const std::string kToken = "access-token-\"of\"-ada";

// The seed is the device's own. The runner's public key is copied from `runner`, so another
// ScriptedRunner, with its own random seed, could not open this session's frames.
inline std::unique_ptr<RunnerClientSession> makeSession(const ScriptedRunner& runner, const Bytes& seed,
                                                        std::string accountId = kAccount) {
  return std::make_unique<RunnerClientSession>("https://runner.vorla.app", std::move(accountId), kFamily, kEnrollment,
                                               1, runner.runnerPublicKey, kDeviceKey, seed, kToken);
}

}  // namespace vorla::runner::testing
