#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "runner-client/internal/approval/policy.hpp"
#include "runner-client/internal/attestation/attestation.hpp"
#include "runner-client/internal/transport/reply.hpp"
#include "runner-client/internal/transport/settings.hpp"

namespace vorla::runnerclient {

inline constexpr std::size_t kMaxRequestBytes = 3145728;

// The release of the attested runner host as the last approved verification reported it.
struct HostRelease {
  std::optional<std::string> tag;
  std::string digest;
  std::int64_t verifiedAtMs = 0;
  std::optional<std::int64_t> expiresAtMs;
};
HostRelease releaseOf(const Verification& verification);
std::string hostReleaseJson(const HostRelease& release);

// A bounded pool of tokens taken without waiting.
class SlotPool {
 public:
  explicit SlotPool(int capacity) : free_(capacity) {}
  bool tryTake() {
    int n = free_.load();
    while (n > 0)
      if (free_.compare_exchange_weak(n, n - 1)) return true;
    return false;
  }
  void give() { free_.fetch_add(1); }

 private:
  std::atomic<int> free_;
};

// Everything the library does for one process: the attested connection, the approval
// policy, open progress streams and the host-document cache. Each call runs on its caller's
// thread; a gateway made for a test cancels and joins its stream tasks when destroyed.
class Gateway {
 public:
  explicit Gateway(GatewaySettings settings, std::shared_ptr<IAttestationClient> attestation = nullptr,
                   std::shared_ptr<Policy> policy = nullptr);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // One gateway request in, one encoded reply out. Unexpected failures propagate to the
  // caller (the exported function turns them into "untrusted").
  SecretBytes call(std::span<const std::uint8_t> request);
  void configure(const std::string& directory);

  Policy& policy() { return *policy_; }
  std::uint64_t verificationCount() const { return verifications_.load(); }
  const GatewaySettings& settings() const { return settings_; }

  struct Stream;

 private:
  Reply dispatch(GatewayRequest& request);

  std::shared_ptr<IRoundTripper> client(const std::string& endpoint);
  std::shared_ptr<IRoundTripper> factory();
  std::shared_ptr<IRoundTripper> verifier(const Verification& verification);
  HttpResponse send(const ContextPtr& context, const std::string& endpoint, const std::string& method,
                    const std::string& path, const std::string& contentType, const std::string& accept,
                    std::span<const std::uint8_t> body, std::chrono::milliseconds timeout, bool retry,
                    std::size_t bodyLimit = SIZE_MAX, decltype(HttpRequest::sink) sink = nullptr);
  std::optional<AppMinimum> attestedMinimum();
  // Drops the host document cached for `endpoint`.
  void forgetHost(const std::string& endpoint);
  // Notes that the runner at `endpoint` answered an exchange now.
  void noteAnswered(const std::string& endpoint);
  std::chrono::system_clock::time_point wallNow() const;

  // How "host" may answer: from the document kept while the host answers exchanges (what a
  // caller sealing a request for the host needs), or from the host itself ("host_check": what a
  // check of the connection asks, so that it tells whether the host is reached now).
  enum class HostRead { KeptWhileAnswering, FromTheHost };
  Reply host(const std::string& endpoint, HostRead read);
  Reply relay(const std::string& operation, const std::string& endpoint, const SecretBytes& body);
  Reply streamCall(const std::string& endpoint, const std::string& operation, const SecretBytes& body);
  Reply openStream(const std::string& endpoint, const SecretBytes& box);
  Reply readStream(const std::shared_ptr<Stream>& stream, const std::string& endpoint, const SecretBytes& box);
  void readerTask(std::shared_ptr<Stream> stream, std::string endpoint, SecretBytes box);
  void reaperTask(std::shared_ptr<Stream> stream, std::string id);
  Reply hostReleaseCall(const std::string& endpoint, const SecretBytes& body);
  Reply routerCheck(const std::string& endpoint, const SecretBytes& body);

  GatewaySettings settings_;
  std::shared_ptr<IAttestationClient> attestation_;
  std::shared_ptr<Policy> policy_;

  // The client factory: attestation handle made once, attested transport cached once made.
  std::mutex factoryMu_;
  bool handleMade_ = false;
  std::optional<AttestationHandle> handle_;
  std::exception_ptr handleError_;
  std::shared_ptr<IRoundTripper> transport_;

  SlotPool commands_{4};
  SlotPool readers_{4};

  std::atomic<std::uint64_t> verifications_{0};
  // The last verified host: its code digest and release, replaced together.
  mutable std::mutex verifiedMu_;
  std::shared_ptr<const std::string> attested_;
  std::shared_ptr<const HostRelease> release_;

  struct HostEntry {
    std::uint64_t verification = 0;
    std::string document;
    bool absent = false;
  };
  std::mutex hostMu_;
  std::map<std::string, HostEntry> hosts_;
  // When the runner at each endpoint last answered an exchange (under hostMu_).
  std::map<std::string, std::chrono::system_clock::time_point> answeredAt_;

  std::mutex streamsMu_;
  std::map<std::string, std::shared_ptr<Stream>> streams_;

  struct Task {
    std::thread thread;
    std::shared_ptr<Stream> stream;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex tasksMu_;
  std::vector<Task> tasks_;
  void startTask(std::shared_ptr<Stream> stream, std::function<void()> body);
};

}  // namespace vorla::runnerclient
