#pragma once
// The runner's attested host on 127.0.0.1, on the common loopback server: HTTPS with an
// in-memory certificate that rotateKey replaces, attestation evidence signed with the test
// authority's key, the runner's paths answered by a handler per path (or a script that wins
// over it), held requests, scripted progress streams and a record of every request.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner-client/internal/support/secret.hpp"
#include "testing/loopback/loopback_server.hpp"
#include "testing/runner/publisher.hpp"

namespace vorla::localservices {

// A scripted answer of one path.
struct Answer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string location;
  bool hold = false;  // keep the request open until released
};

enum class StreamEnding { End, Cut, Stall };

struct StreamScript {
  int status = 200;
  std::string contentType = "application/vnd.vorla.runner-stream";
  std::vector<std::string> chunks;
  StreamEnding ending = StreamEnding::End;
};

// One frame of the progress stream's wire form: 4-byte big-endian length, then the bytes.
inline std::string frame(const std::string& payload) {
  std::uint32_t n = static_cast<std::uint32_t>(payload.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  return out + payload;
}

inline const std::string kHostDocument =
    R"({"host_id":"5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f","signing_public_key":")" + std::string(64, '1') +
    R"(","routing_public_key":")" + std::string(64, '2') + R"("})";

inline constexpr const char* kEvidencePath = "/.well-known/vorla-runner-evidence";

struct Recorded {
  std::string path;
  std::string contentType;
  std::string accept;
  std::string body;
};

class RunnerTestHost {
 public:
  struct Evidence {
    std::string repo = "vorla-app/runner-host";
    std::string digest = kRunnerDigest;
    std::string tag = "v1.2.3";
    std::optional<std::int64_t> expiresInMs = 3600000;
    bool badSignature = false;
  };

  // The relayed paths, answered 200 "reply:<path>" until a handler or script says otherwise.
  static const std::vector<std::string>& relayPaths();

  explicit RunnerTestHost(Bytes authoritySecretKey, bool keepAlive = true);
  // On a given certificate and port (LoopbackOptions; a missing certificate is made).
  RunnerTestHost(Bytes authoritySecretKey, LoopbackOptions options);

  std::string origin() const { return server_.origin(); }
  int port() const { return server_.port(); }
  LoopbackServer& server() { return server_; }

  // A new TLS key and certificate for the next handshakes (the evidence follows it).
  void rotateKey();
  void setEvidence(Evidence evidence);
  // "/host" is a GET, every other path a POST.
  void script(const std::string& path, Answer answer);
  void scriptRoute(const std::string& path, RouteScript script);
  void clearScript(const std::string& path);
  // Replaces the handler of a path.
  void route(const std::string& path, RouteHandler handler);
  // Answers "/progress-stream" with these chunks from now on.
  void scriptStream(StreamScript script);
  // Lets every held request and stalled stream finish; later holds hold again after rearm().
  void release() { server_.release(); }
  void rearm() { server_.rearm(); }
  bool waitHeld(int n) { return server_.waitHeld(n); }
  std::vector<Recorded> requests(const std::string& path) const;
  int evidenceFetches() const;
  std::string spki() const { return server_.certificate().spkiSha256Hex(); }

 private:
  Reply evidence();
  static std::string methodOf(const std::string& path) { return path == "/host" || path == kEvidencePath ? "GET" : "POST"; }

  Bytes authority_;
  LoopbackServer server_;
  mutable std::mutex mutex_;
  Evidence evidence_;
};

// The origin of the approved-release list: HTTPS with a certificate from a test CA.
class ListOrigin {
 public:
  ListOrigin();
  // Served with `leaf`, issued by `ca`, on `port` (0: a free one).
  ListOrigin(KeyCert ca, KeyCert leaf, int port = 0, int idleSeconds = 5);

  LoopbackServer& server() { return *server_; }
  std::string origin() const { return server_->origin(); }
  std::string caPem() const { return ca_.certPem(); }
  // Serves this envelope from now on (404 and nothing until the first call).
  void serve(const Bytes& envelope, int status = 200, std::string location = {});
  // The list origin is down: every request loses its connection until up().
  void down();
  void up();
  int fetches() const;

 private:
  KeyCert ca_;
  std::unique_ptr<LoopbackServer> server_;
  mutable std::mutex mutex_;
  Reply list_{404, "", "application/json"};
};

}  // namespace vorla::localservices
