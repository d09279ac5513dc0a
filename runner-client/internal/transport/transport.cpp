/*
 * Takes a gateway request from raw bytes to an encoded reply and holds the attested connection it
 * travels on. call decodes, dispatch checks the endpoint and takes a slot, and exchanges go
 * through send, which gets its transport from client and factory. The transport calls back into
 * verifier, which must approve a host before giving it a round tripper pinned to its key. Stream
 * threads are started, collected and joined here too. Separate mutexes guard the factory, the
 * verified host, the host cache and the task list.
 */
#include "runner-client/internal/transport/transport.hpp"

#include <sodium.h>

#include "runner-client/internal/support/fault.hpp"
#include "runner-client/internal/transport/stage.hpp"
#include "runner-client/internal/transport/stream.hpp"

namespace vorla::runnerclient {

namespace {

Bytes decodeKey(const std::string& text) {
  Bytes key;
  // Text that is not strict base64 yields an empty key, not an error.
  if (!decodeBase64Strict(text, key)) key.clear();
  return key;
}

std::string authorityOf(const std::string& origin) {
  auto start = origin.find("://");
  std::string rest = start == std::string::npos ? origin : origin.substr(start + 3);
  return rest.substr(0, rest.find('/'));
}

// Re-checks the approved-release list before every request of a verification.
class ApprovedRoundTripper final : public IRoundTripper {
 public:
  ApprovedRoundTripper(std::string digest, std::shared_ptr<Policy> policy, std::shared_ptr<IRoundTripper> next)
      : digest_(std::move(digest)), policy_(std::move(policy)), next_(std::move(next)) {}
  HttpResponse roundTrip(const HttpRequest& request) override {
    // The result is not looked at, so only an exception from check keeps the request from being
    // sent.
    policy_->check(digest_);
    return next_->roundTrip(request);
  }
  void closeIdleConnections() override { next_->closeIdleConnections(); }

 private:
  std::string digest_;
  std::shared_ptr<Policy> policy_;
  std::shared_ptr<IRoundTripper> next_;
};

const std::vector<std::string> kRelayOperations = {"warm", "command", "guard", "recovery", "join", "identity", "activate"};

}  // namespace

Gateway::Gateway(GatewaySettings settings, std::shared_ptr<IAttestationClient> attestation, std::shared_ptr<Policy> policy)
    : settings_(std::move(settings)), attestation_(std::move(attestation)), policy_(std::move(policy)) {
  if (sodium_init() < 0) {
    // Every later use of the crypto library reports its own failure.
  }
  // The parts built here read settings_, since the settings parameter has already been moved from.
  if (!attestation_) {
    attestation_ = makeEvidenceAttestationClient(
        {.authorityKey = decodeKey(settings_.evidenceAuthorityKey), .fetchTimeout = settings_.approvalLimit, .now = settings_.now});
  }
  if (!policy_) {
    policy_ = std::make_shared<Policy>(
        Scheme::v2(), decodeKey(settings_.listAnchor),
        httpSource({.url = settings_.listOrigin + "/approved-releases.v2.json", .caPem = settings_.listCaPem,
                    .timeout = settings_.approvalLimit}),
        settings_.now, settings_.approvalLimit);
  }
}

// Tasks use this gateway's members, so they must be joined before those are destroyed. Every
// stream is ended before the first join; otherwise a join could last until a stream's lifetime ran
// out.
Gateway::~Gateway() {
  std::vector<Task> tasks;
  {
    std::lock_guard lock(tasksMu_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) {
    if (task.stream) task.stream->end();
  }
  for (auto& task : tasks)
    if (task.thread.joinable()) task.thread.join();
}

// Also collects threads that have finished since the last call, so the list does not grow with
// every stream opened. The body must not throw, as nothing in the new thread catches it.
void Gateway::startTask(std::shared_ptr<Stream> stream, std::function<void()> body) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::vector<Task> done;
  {
    std::lock_guard lock(tasksMu_);
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->finished->load()) {
        done.push_back(std::move(*it));
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
    tasks_.push_back(Task{std::thread([body = std::move(body), finished] {
                            body();
                            // Set as the thread's last step, so joining a thread marked finished
                            // waits only for it to return.
                            finished->store(true);
                          }),
                          std::move(stream), finished});
  }
  // Joined after tasksMu_ is released, so other callers are not held up.
  for (auto& task : done) task.thread.join();
}

SecretBytes Gateway::call(std::span<const std::uint8_t> request) {
  // Checked before decoding; a request of exactly 3145728 bytes is still accepted.
  if (request.size() > kMaxRequestBytes) return encodeReply("protocol");
  auto decoded = decodeRequest(request);
  if (!decoded) return encodeReply("protocol");
  return encodeReply(dispatch(*decoded));
}

void Gateway::configure(const std::string& directory) { policy_->setCacheDir(directory); }

Reply Gateway::dispatch(GatewayRequest& request) {
  const std::string& op = request.operation;
  // These two operations are answered before the endpoint comparison and take no slot.
  if (op == "router_check") return routerCheck(request.endpoint, request.body);
  if (op == "host_release") return hostReleaseCall(request.endpoint, request.body);
  // An exact text comparison: the same origin with a trailing slash is refused.
  if (request.endpoint != settings_.runnerOrigin) return errorReply("untrusted");

  // Polls may wait for a frame while holding a slot, so they have their own pool and cannot use up
  // the four slots of the other operations. A full pool refuses at once.
  SlotPool& pool = op == "stream_next" ? readers_ : commands_;
  if (!pool.tryTake()) return errorReply("unavailable");
  struct Give {
    SlotPool& pool;
    // Returns the slot on every way out, exceptions included.
    ~Give() { pool.give(); }
  } give{pool};

  if (op == "stream_open" || op == "stream_next" || op == "stream_close") return streamCall(request.endpoint, op, request.body);
  if (op == "host" || op == "host_check") {
    if (!request.body.empty()) return errorReply("protocol");
    return host(request.endpoint, op == "host_check" ? HostRead::FromTheHost : HostRead::KeptWhileAnswering);
  }
  if (std::find(kRelayOperations.begin(), kRelayOperations.end(), op) != kRelayOperations.end())
    return relay(op, request.endpoint, request.body);
  return errorReply("protocol");
}

std::shared_ptr<IRoundTripper> Gateway::client(const std::string& endpoint) {
  // dispatch passes some operations on before its own comparison, so the way to the runner's
  // transport compares again.
  if (endpoint != settings_.runnerOrigin) fail(Fault::UntrustedEndpoint);
  return factory();
}

std::shared_ptr<IRoundTripper> Gateway::factory() {
  // Runs on every call, even with a cached transport, and before factoryMu_ is taken, so callers
  // do not queue on that lock during a refresh.
  policy_->refresh(Context::withTimeout(settings_.approvalLimit));
  std::lock_guard lock(factoryMu_);
  if (!transport_) {
    if (!handleMade_) {
      // Set before the attempt, so the handle is tried once per gateway: a failure is kept and
      // thrown again by each later call.
      handleMade_ = true;
      try {
        handle_ = attestation_->handle(authorityOf(settings_.runnerOrigin), settings_.expectedRepository);
      } catch (...) {
        handleError_ = std::current_exception();
      }
    }
    if (handleError_) std::rethrow_exception(handleError_);
    // Cached only on success; if this throws, the next call tries again with the same handle.
    transport_ = attestation_->transport(
        *handle_, [this](const Verification& verification) { return verifier(verification); }, &isKeyRejection);
  }
  return transport_;
}

std::shared_ptr<IRoundTripper> Gateway::verifier(const Verification& verification) {
  // Counts attempts, including those refused below.
  verifications_.fetch_add(1);
  if (verification.configRepository != settings_.expectedRepository) fail(Fault::ReleaseNotApproved);
  // Must come before the values below are stored, so that attested_ and release_ only describe a
  // host that passed both checks.
  policy_->checkFresh(Context::withTimeout(settings_.approvalLimit), verification.codeDigest);
  auto fingerprint = verification.tlsPublicKeyFingerprint();
  auto tripper = std::make_shared<ApprovedRoundTripper>(verification.codeDigest, policy_,
                                                        attestation_->pinnedRoundTripper(fingerprint));
  auto attested = std::make_shared<const std::string>(verification.codeDigest);
  auto release = std::make_shared<const HostRelease>(releaseOf(verification));
  {
    std::lock_guard lock(verifiedMu_);
    // The swap leaves the old values in the locals, which are freed after the lock is released.
    attested_.swap(attested);
    release_.swap(release);
  }
  return tripper;
}

void Gateway::forgetHost(const std::string& endpoint) {
  std::lock_guard lock(hostMu_);
  hosts_.erase(endpoint);
  answeredAt_.erase(endpoint);
}

void Gateway::noteAnswered(const std::string& endpoint) {
  // Read before locking, because the clock may be a function supplied through the settings.
  const auto now = wallNow();
  std::lock_guard lock(hostMu_);
  answeredAt_[endpoint] = now;
}

std::chrono::system_clock::time_point Gateway::wallNow() const {
  return settings_.now ? settings_.now() : std::chrono::system_clock::now();
}

HttpResponse Gateway::send(const ContextPtr& context, const std::string& endpoint, const std::string& method,
                           const std::string& path, const std::string& contentType, const std::string& accept,
                           std::span<const std::uint8_t> body, std::chrono::milliseconds timeout, bool retry,
                           std::size_t bodyLimit, decltype(HttpRequest::sink) sink) {
  // An exchange with the host that fails leaves the host in doubt: its cached document no longer
  // answers "host", whose next call asks the host again (and so tells whether it is reached).
  struct ForgetOnFailure {
    Gateway& gateway;
    const std::string& endpoint;
    bool answered = false;
    // Also runs when client throws, so a failed approval or attestation drops the cached document
    // as well.
    ~ForgetOnFailure() {
      if (!answered) gateway.forgetHost(endpoint);
    }
  } forget{*this, endpoint};
  // Makes at most two attempts. With retry, a first key rejection fetches the transport again and
  // sends the same request; a second is thrown as it is. Other failures are not repeated.
  for (int attempt = 0;; ++attempt) {
    auto transport = client(endpoint);
    HttpRequest request;
    request.method = method;
    request.url = endpoint + path;
    request.headers = {"Content-Type: " + contentType, "Accept: " + accept};
    request.body = body;
    request.timeout = timeout;
    request.connectTimeout = settings_.connectLimit;
    if (!sink) request.silenceTimeout = settings_.silenceLimit;
    request.context = context;
    request.bodyLimit = bodyLimit;
    // Copied, not moved, because a second attempt needs it again.
    request.sink = sink;
    try {
      HttpResponse response = transport->roundTrip(request);
      // Any HTTP status counts as an answer, since the host was reached.
      forget.answered = true;
      noteAnswered(endpoint);
      return response;
    } catch (const TransportError& e) {
      // Nesting keeps the libcurl error in the chain under the fault that readStream looks for.
      if (e.code == CURLE_URL_MALFORMAT) std::throw_with_nested(RunnerFault(Fault::Request));
      throw;
    } catch (...) {
      auto error = std::current_exception();
      if (!isMarkedKeyRejection(error) || (retry && attempt > 0)) throw;
      // Without retry the first rejection becomes KeyChanged, which refusal turns into
      // "key_changed".
      if (!retry) std::throw_with_nested(RunnerFault(Fault::KeyChanged));
    }
  }
}

std::optional<AppMinimum> Gateway::attestedMinimum() {
  std::shared_ptr<const std::string> digest;
  {
    std::lock_guard lock(verifiedMu_);
    // Takes a reference under the lock, so the policy is asked without holding it. There is no
    // digest until a verification has been approved.
    digest = attested_;
  }
  if (!digest) return std::nullopt;
  return policy_->minimum(*digest);
}

}  // namespace vorla::runnerclient
