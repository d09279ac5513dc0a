/*
 * Checks how a failed exchange is turned into a short stage name such as "connect", "tls_timeout"
 * or "reset". The loopback tests provoke real failures with raw sockets or a held answer and pass
 * what perform() throws to stage(). The classifier test builds the exceptions by hand, for cases
 * that are hard to bring about on loopback, and also covers refusal(), isKeyRejection() and
 * isTimeout().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "runner-client/internal/support/fault.hpp"
#include "runner-client/internal/transport/stage.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/raw_server.hpp"

namespace vorla::runnerclient::stage_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

// Runs one exchange and names where it failed. A success comes back as "answered 200" or the like,
// so an unexpected answer shows up as a readable mismatch instead of an uncaught case. The
// context's ten seconds are a backstop behind the shorter default timeout.
std::string stageOf(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  HttpRequest request;
  request.url = url;
  request.timeout = timeout;
  request.context = Context::withTimeout(std::chrono::seconds(10));
  TlsSettings tls;
  // Peer checks are off so that a certificate failure can't hide the stage under test.
  tls.verifyPeer = false;
  try {
    auto response = perform(request, tls);
    return "answered " + std::to_string(response.status);
  } catch (...) {
    return stage(std::current_exception());
  }
}

// Blocks until the peer sends something or closes. The bytes and the result are dropped, as the
// call serves to keep the two sides in step.
void readSome(int fd) {
  char buffer[512];
  (void)::recv(fd, buffer, sizeof buffer, 0);
}

TEST(StageOnLoopback, ConnectionRefused) {
  int port;
  {
    // The server lives just long enough to be given a port. Once the block ends nothing listens
    // there, so connecting to it is refused.
    RawServer closed([](int fd) { ::close(fd); });
    // Skips the fixed prefix; stoi stops at the first character after the port that is not a
    // digit.
    port = std::stoi(closed.url().substr(std::string("https://127.0.0.1:").size()));
  }
  EXPECT_EQ(stageOf("https://127.0.0.1:" + std::to_string(port) + "/host"), "connect");
}

TEST(StageOnLoopback, TlsAlert) {
  RawServer alerting([](int fd) {
    readSome(fd);
    const unsigned char alert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28};
    (void)::send(fd, alert, sizeof alert, 0);
    // Waits for the client to react before closing, so the close doesn't race with the bytes just
    // sent.
    readSome(fd);
    ::close(fd);
  });
  EXPECT_EQ(stageOf(alerting.url()), "tls");
}

TEST(StageOnLoopback, PlainTextAnswerIsATlsRecordError) {
  RawServer plain([](int fd) {
    readSome(fd);
    // The client expects a TLS record here, so the failure counts as "tls" and the 400 is never
    // seen as a status.
    const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    (void)::send(fd, answer, sizeof answer - 1, 0);
    // Holds the socket open until the client has had its chance to read the answer.
    readSome(fd);
    ::close(fd);
  });
  EXPECT_EQ(stageOf(plain.url()), "tls");
}

TEST(StageOnLoopback, SilentPeerIsATlsHandshakeTimeout) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // Declared after the mutex, the condition and the flag that its handler uses, so it is destroyed
  // before them.
  RawServer silent([&](int fd) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
    ::close(fd);
  });
  EXPECT_EQ(stageOf(silent.url(), std::chrono::milliseconds(300)), "tls_timeout");
  // This lock is declared last and so is freed first at the end of the test, which lets the
  // handler wake and finish.
  std::lock_guard lock(mu);
  done = true;
  cv.notify_all();
}

TEST(StageOnLoopback, TheConnectionLimitEndsASilentHandshakeWithinTheExchangesLimit) {
  // A host that takes the connection and answers nothing (its process stopped): the making of
  // the connection has a limit of its own, well inside the exchange's.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  RawServer silent([&](int fd) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    ::close(fd);
  });
  HttpRequest request;
  request.url = silent.url();
  request.timeout = std::chrono::seconds(30);
  // The shortest of three limits: 300 ms against 30 seconds for the exchange and 10 for the
  // context. Whichever ends the wait is thus plain from the result.
  request.connectTimeout = std::chrono::milliseconds(300);
  request.context = Context::withTimeout(std::chrono::seconds(10));
  TlsSettings tls;
  tls.verifyPeer = false;
  std::exception_ptr failure;
  try {
    perform(request, tls);
  } catch (...) {
    failure = std::current_exception();
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(stage(failure), "tls_timeout");
  // Ended by the connection's limit, not by the caller's deadline.
  EXPECT_FALSE(request.context->done());
  {
    std::lock_guard lock(mu);
    done = true;
  }
  cv.notify_all();
}

TEST(StageOnLoopback, ResetDuringHandshake) {
  RawServer resetting([](int fd) {
    readSome(fd);
    // Linger on with zero seconds makes close() send a reset instead of an orderly end.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
  });
  EXPECT_EQ(stageOf(resetting.url()), "reset");
}

TEST(StageOnLoopback, ClosedDuringHandshake) {
  // An orderly close in mid-handshake must get the same name as a hard reset.
  RawServer closing([](int fd) {
    readSome(fd);
    ::close(fd);
  });
  EXPECT_EQ(stageOf(closing.url()), "reset");
}

TEST(StageOnLoopback, StalledAnswerIsATimeout) {
  auto authority = SigningKey::generate();
  RunnerTestHost host(authority.secretKey);
  // The last value sets hold: the host takes the request but sends no answer until release().
  host.script("/host", {200, "application/json", "{}", "", true});
  // The limit covers the TLS handshake too: it must leave the handshake room on a loaded
  // machine, or the stall is read as a handshake time-out.
  EXPECT_EQ(stageOf(host.origin() + "/host", std::chrono::seconds(3)), "timeout");
  host.release();
}

TEST(StageClassifier, FailuresWithoutLoopbackFaults) {
  // The system error comes last here, though the exception takes it third, so that most cases can
  // leave it out.
  auto transport = [](CURLcode code, bool connected, bool tlsDone, bool ended = false, bool deadline = false, long os = 0) {
    return std::make_exception_ptr(TransportError("x", code, os, connected, tlsDone, ended, deadline));
  };
  // Throws the outer exception while the inner one is being handled, which is what makes
  // throw_with_nested attach it as the cause. make_exception_ptr alone would give an exception
  // without one.
  auto nested = [](auto outer, std::exception_ptr inner) {
    try {
      try {
        std::rethrow_exception(inner);
      } catch (...) {
        std::throw_with_nested(outer);
      }
    } catch (...) {
      return std::current_exception();
    }
  };
  EXPECT_EQ(stage(transport(CURLE_COULDNT_RESOLVE_HOST, false, false)), "dns");
  EXPECT_EQ(stage(transport(CURLE_OPERATION_TIMEDOUT, false, false)), "connect_timeout");
  // An abort by callback counts as a time-out when the deadline ended it; whether TLS was done
  // then picks "timeout" or "tls_timeout".
  EXPECT_EQ(stage(transport(CURLE_ABORTED_BY_CALLBACK, true, true, true, true)), "timeout");
  EXPECT_EQ(stage(transport(CURLE_ABORTED_BY_CALLBACK, true, false, true, true)), "tls_timeout");
  EXPECT_EQ(stage(transport(CURLE_RECV_ERROR, true, true, false, false, ECONNRESET)), "reset");
  // A failed evidence fetch takes the stage of its transport cause, and is "fetch" when it has
  // none.
  EXPECT_EQ(stage(nested(EvidenceFetchError("evidence"), transport(CURLE_COULDNT_CONNECT, false, false))), "connect");
  EXPECT_EQ(stage(std::make_exception_ptr(EvidenceFetchError("evidence"))), "fetch");
  EXPECT_EQ(stage(std::make_exception_ptr(AttestationError("bad"))), "attestation");
  // An attestation failure keeps its own name whatever the cause beneath it.
  EXPECT_EQ(stage(nested(AttestationError("pin"), transport(CURLE_SSL_PINNEDPUBKEYNOTMATCH, true, false))), "attestation");
  EXPECT_EQ(stage(std::make_exception_ptr(RunnerFault(Fault::ReleaseNotApproved))), "not_approved");
  EXPECT_EQ(stage(std::make_exception_ptr(std::runtime_error("?"))), "other");

  EXPECT_EQ(refusal(nested(RunnerFault(Fault::KeyChanged), std::make_exception_ptr(KeyRejectedError()))), "key_changed");
  EXPECT_EQ(refusal(std::make_exception_ptr(RunnerFault(Fault::ReleaseRevoked))), "release_revoked");
  EXPECT_EQ(refusal(std::make_exception_ptr(RunnerFault(Fault::ListUnavailable))), "list_unavailable");
  // The same fault that stage() calls "not_approved" is "untrusted" as a refusal.
  EXPECT_EQ(refusal(std::make_exception_ptr(RunnerFault(Fault::ReleaseNotApproved))), "untrusted");
  EXPECT_TRUE(isKeyRejection(nested(AttestationError("pin"), transport(CURLE_SSL_PINNEDPUBKEYNOTMATCH, true, false))));
  // A general TLS failure must not pass for a changed key; the pin mismatch above does.
  EXPECT_FALSE(isKeyRejection(transport(CURLE_SSL_CONNECT_ERROR, true, false)));
  EXPECT_TRUE(isTimeout(transport(CURLE_OPERATION_TIMEDOUT, true, true)));
}

}  // namespace
}  // namespace vorla::runnerclient::stage_test
