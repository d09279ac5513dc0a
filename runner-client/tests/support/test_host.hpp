#pragma once

#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "runner-client/internal/attestation/attestation.hpp"
#include "runner-client/tests/support/publisher.hpp"
#include "runner-client/tests/support/tls_material.hpp"
#include "testing/loopback/listening.hpp"

namespace vorla::runnerclient::testing {

using vorla::localservices::startListening;

// A scripted answer of one path.
struct Answer {
  int status = 200;
  // Left empty, the answer goes out without a body, even if one is set below.
  std::string contentType;
  std::string body;
  // Sent as the Location header unless empty.
  std::string location;
  bool hold = false;  // keep the request open until released
};

// End closes the chunked body properly. Cut drops the connection after the last scripted chunk.
// Stall waits for release() and then drops it as Cut does.
enum class StreamEnding { End, Cut, Stall };

// The defaults give a 200 with no frames and a proper end. With another status the chunks and the
// ending are ignored.
struct StreamScript {
  int status = 200;
  std::string contentType = "application/vnd.vorla.runner-stream";
  std::vector<std::string> chunks;
  StreamEnding ending = StreamEnding::End;
};

// Puts the payload's length in front as four bytes, highest first: "one" becomes 00 00 00 03 and
// then its three letters, and a payload of 256 bytes starts with 00 00 01 00.
inline std::string frame(const std::string& payload) {
  std::uint32_t n = static_cast<std::uint32_t>(payload.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
  return out + payload;
}

inline const std::string kHostDocument =
    R"({"host_id":"5b1f3c9e-8d2a-4c6b-9e7f-1a2b3c4d5e6f","signing_public_key":")" + std::string(64, '1') +
    R"(","routing_public_key":")" + std::string(64, '2') + R"("})";

// What a handler saw of one request. A header that was not sent is kept as an empty string.
struct Recorded {
  std::string path;
  std::string contentType;
  std::string accept;
  std::string body;
};

// The runner on its attested host, on 127.0.0.1: HTTPS with an in-memory certificate that
// can be rotated, our signed attestation evidence, the runner's paths with scripted answers,
// progress streams, and a record of every request.
class RunnerTestHost {
 public:
  struct Evidence {
    std::string repo = "vorla-app/runner-host";
    std::string digest = kRunnerDigest;
    std::string tag = "v1.2.3";
    // Counted from the moment the evidence is made, so one hour by default; no value is written as
    // a JSON null.
    std::optional<std::int64_t> expiresInMs = 3600000;
    bool badSignature = false;
  };

  RunnerTestHost(Bytes authoritySecretKey, bool keepAlive = true)
      : authority_(std::move(authoritySecretKey)), keyCert_(makeCertificate()) {
    server_ = std::make_unique<httplib::SSLServer>([this](SSL_CTX& ctx) {
      // Picks the certificate at each handshake instead of once at start, which is what lets
      // rotateKey() work on a running server.
      SSL_CTX_set_cert_cb(&ctx, &RunnerTestHost::selectCertificate, this);
      return true;
    });
    // A held request or stalled stream keeps its worker thread, so the pool needs room for these
    // beside the normal traffic.
    server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
    // One request per connection, so the next request must shake hands again and meets the current
    // key.
    if (!keepAlive) server_->set_keep_alive_max_count(1);
    server_->set_read_timeout(5, 0);
    server_->set_tcp_nodelay(true);
    server_->Get("/.well-known/vorla-runner-evidence", [this](const httplib::Request&, httplib::Response& res) {
      evidenceFetches_++;
      res.set_content(evidenceText(), "application/json");
    });
    server_->Get("/host", [this](const httplib::Request& req, httplib::Response& res) { answer("/host", req, res); });
    // The captured pointers refer to string literals, so they stay valid after the loop.
    for (const char* path : {"/warm", "/commands", "/guard", "/recovery", "/join", "/identity", "/activate"})
      server_->Post(path, [this, path](const httplib::Request& req, httplib::Response& res) { answer(path, req, res); });
    server_->Post("/progress-stream", [this](const httplib::Request& req, httplib::Response& res) { stream(req, res); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    startListening(*server_, thread_);
    answers_["/host"] = {200, "application/json", kHostDocument};
  }

  ~RunnerTestHost() {
    // Must come before the stop: a handler still waiting for release would keep the server's
    // thread from ending, and the join would hang.
    release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // New handshakes and new evidence both use the new key from here on; connections already made
  // keep the old one.
  void rotateKey() {
    std::lock_guard lock(mu_);
    keyCert_ = makeCertificate();
  }
  void setEvidence(Evidence evidence) {
    std::lock_guard lock(mu_);
    evidence_ = std::move(evidence);
  }
  void script(const std::string& path, Answer answer) {
    std::lock_guard lock(mu_);
    answers_[path] = std::move(answer);
  }
  void scriptStream(StreamScript script) {
    std::lock_guard lock(mu_);
    stream_ = std::move(script);
  }
  // Lets every held request and stalled stream finish.
  void release() {
    std::lock_guard lock(mu_);
    // Stays set, so later holds and stalls pass straight through until rearm() is called.
    released_ = true;
    cv_.notify_all();
  }
  // Call this once the released requests have gone on: a waiter that has not yet woken would find
  // the flag cleared and wait again.
  void rearm() {
    std::lock_guard lock(mu_);
    released_ = false;
  }
  // Waits (bounded) until `n` requests are being held open.
  bool waitHeld(int n) {
    // Held answers and stalled streams count together. The result is false if ten seconds pass
    // first.
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= n; });
  }
  // Returns copies in the order of arrival. Evidence fetches are not among them; they have a
  // counter of their own.
  std::vector<Recorded> requests(const std::string& path) {
    std::lock_guard lock(mu_);
    std::vector<Recorded> out;
    for (const auto& r : recorded_)
      if (r.path == path) out.push_back(r);
    return out;
  }
  int evidenceFetches() const { return evidenceFetches_.load(); }
  std::string spki() {
    std::lock_guard lock(mu_);
    return keyCert_.spkiSha256Hex();
  }

 private:
  // Called by OpenSSL during the handshake, with the host as its argument; returning 1 lets the
  // handshake go on. The SSL object takes its own references, so a rotation afterwards doesn't
  // pull the key from under it.
  static int selectCertificate(SSL* ssl, void* arg) {
    auto* self = static_cast<RunnerTestHost*>(arg);
    std::lock_guard lock(self->mu_);
    SSL_use_certificate(ssl, self->keyCert_.cert.get());
    SSL_use_PrivateKey(ssl, self->keyCert_.key.get());
    return 1;
  }

  std::string evidenceText() {
    std::lock_guard lock(mu_);
    // Real time, not the fixture's shifted clock, so moving that clock ages this evidence.
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    nlohmann::ordered_json doc;
    doc["repo"] = evidence_.repo;
    doc["digest"] = evidence_.digest;
    doc["tag"] = evidence_.tag;
    // Ties the evidence to the key now being served; both are read under the same lock.
    doc["tls_spki_sha256"] = keyCert_.spkiSha256Hex();
    doc["verified_at_ms"] = now;
    doc["expires_at_ms"] = evidence_.expiresInMs ? nlohmann::ordered_json(now + *evidence_.expiresInMs) : nlohmann::ordered_json(nullptr);
    std::string document = doc.dump();
    // The signature covers the context followed by the document, and the very same document text
    // is sent, as dumping it anew could change the signed bytes.
    std::string message = std::string(kEvidenceContext) + document;
    Bytes signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         authority_.data());
    // One flipped bit keeps the length right, so the signature fails when it is verified and not
    // on its size.
    if (evidence_.badSignature) signature[0] ^= 1;
    nlohmann::ordered_json out;
    out["document"] = encodeBase64(asBytes(document));
    out["signature"] = encodeBase64(signature);
    return out.dump();
  }

  // The caller must hold the mutex, as both handlers do.
  void record(const std::string& path, const httplib::Request& req) {
    recorded_.push_back({path, req.get_header_value("Content-Type"), req.get_header_value("Accept"), req.body});
  }

  void answer(const std::string& path, const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu_);
    record(path, req);
    // A path without a script answers 200 with its own name, for example "reply:/warm". The copy
    // also means that a script set during a hold doesn't alter this answer.
    Answer a = answers_.count(path) ? answers_[path] : Answer{200, "application/octet-stream", "reply:" + path};
    if (a.hold) {
      ++held_;
      cv_.notify_all();
      // The wait gives up the mutex, so other requests and the test's own calls go on meanwhile.
      cv_.wait(lock, [&] { return released_; });
      --held_;
    }
    lock.unlock();
    res.status = a.status;
    if (!a.location.empty()) res.set_header("Location", a.location);
    if (!a.contentType.empty()) res.set_content(a.body, a.contentType.c_str());
  }

  void stream(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu_);
    record("/progress-stream", req);
    StreamScript script = stream_;
    lock.unlock();
    res.status = script.status;
    if (script.status != 200) {
      res.set_content("refused", "text/plain");
      return;
    }
    // The library runs this provider after the handler has returned, so the script is captured by
    // value.
    res.set_chunked_content_provider(script.contentType, [this, script](std::size_t, httplib::DataSink& sink) {
      for (const auto& chunk : script.chunks)
        if (!sink.write(chunk.data(), chunk.size())) return false;
      if (script.ending == StreamEnding::End) {
        sink.done();
        return true;
      }
      if (script.ending == StreamEnding::Stall) {
        // A lock of its own, since the handler's was given up before the provider began.
        std::unique_lock wait(mu_);
        ++held_;
        cv_.notify_all();
        cv_.wait(wait, [&] { return released_; });
        --held_;
      }
      // Failing the provider ends the connection without the closing chunk, so the client sees a
      // body cut short.
      return false;
    });
  }

  Bytes authority_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  // Taken by the handlers and the test's setters around the key, evidence, scripts, records and
  // hold state below.
  std::mutex mu_;
  std::condition_variable cv_;
  KeyCert keyCert_;
  Evidence evidence_;
  std::map<std::string, Answer> answers_;
  StreamScript stream_;
  std::vector<Recorded> recorded_;
  bool released_ = false;
  int held_ = 0;
  // Atomic because the evidence handler counts without taking the mutex.
  std::atomic<int> evidenceFetches_{0};
};

// The origin of the approved-release list: HTTPS with a certificate from a test CA.
class ListOrigin {
 public:
  // The leaf is signed by the CA made just before it, so the member order below matters: ca_ must
  // stay ahead of leaf_.
  ListOrigin() : ca_(makeCertificate(nullptr, true, "Vorla Test CA")), leaf_(makeCertificate(&ca_)) {
    server_ = std::make_unique<httplib::SSLServer>(leaf_.cert.get(), leaf_.key.get());
    server_->Get("/approved-releases.v2.json", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      ++fetches_;
      accepts_.push_back(req.get_header_value("Accept"));
      res.status = status_;
      if (!location_.empty()) res.set_header("Location", location_);
      // The body goes out with any status, so a redirect or an error still carries the list.
      res.set_content(body_, "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    startListening(*server_, thread_);
  }
  ~ListOrigin() {
    // No release is needed first, as this server's handler never waits on a condition.
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The certificate a client must trust to accept this origin.
  std::string caPem() const { return ca_.certPem(); }
  // Replaces the whole answer for later fetches; a status or location left out goes back to 200
  // and no redirect.
  void serve(const Bytes& envelope, int status = 200, std::string location = {}) {
    std::lock_guard lock(mu_);
    body_.assign(envelope.begin(), envelope.end());
    status_ = status;
    location_ = std::move(location);
  }
  // Counts refused and redirected fetches too, since the handler adds one before it looks at the
  // status.
  int fetches() {
    std::lock_guard lock(mu_);
    return fetches_;
  }

 private:
  KeyCert ca_;
  KeyCert leaf_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::string body_;
  // Until serve() is called, the origin answers as if it had no list.
  int status_ = 404;
  std::string location_;
  int fetches_ = 0;
  std::vector<std::string> accepts_;
};

}  // namespace vorla::runnerclient::testing
