/*
 * Turns the exception chain of a failed exchange into the words a reply carries. refused takes the
 * error word from refusal and, for "untrusted" alone, adds the place of failure from stage. stage
 * looks for an unapproved release first, then a libcurl code, a spent deadline, an attestation
 * error and an evidence fetch error, and ends with "other".
 */
#include "runner-client/internal/transport/stage.hpp"

#include <cerrno>

#include "runner-client/internal/attestation/attestation.hpp"
#include "runner-client/internal/http/exchange.hpp"
#include "runner-client/internal/support/fault.hpp"

namespace vorla::runnerclient {

std::string refusal(const std::exception_ptr& error) {
  if (hasFault(error, Fault::KeyChanged)) return "key_changed";
  if (hasFault(error, Fault::ReleaseRevoked)) return "release_revoked";
  if (hasFault(error, Fault::ListUnavailable)) return "list_unavailable";
  return "untrusted";
}

namespace {

// The stage word a libcurl failure gives, or empty when it names none.
std::string transportStage(const TransportError& e) {
  switch (e.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "dns";
    case CURLE_COULDNT_CONNECT:
      return "connect";
    case CURLE_OPERATION_TIMEDOUT:
      // An unconnected transfer has no finished handshake either, so connected is tested first;
      // connected with tlsDone false gives "tls_timeout".
      if (!e.connected) return "connect_timeout";
      if (!e.tlsDone) return "tls_timeout";
      return "timeout";
    case CURLE_ABORTED_BY_CALLBACK:
      // A cancel without a spent deadline names no stage here.
      if (!e.deadlineExceeded) return "";
      if (!e.connected) return "connect_timeout";
      if (!e.tlsDone) return "tls_timeout";
      return "timeout";
    case CURLE_SSL_CONNECT_ERROR:
      if (e.osErrno == ECONNRESET || e.osErrno == EPIPE) return "reset";
      // A peer that closes during the handshake is an early end, not a TLS error.
      if (std::string_view(e.what()).find("SSL_ERROR_SYSCALL") != std::string_view::npos ||
          std::string_view(e.what()).find("unexpected eof") != std::string_view::npos)
        return "reset";
      return "tls";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      // An errno of 0 counts as a reset here, whereas a failed handshake with errno 0 is judged by
      // its error text.
      if (e.osErrno == ECONNRESET || e.osErrno == EPIPE || e.osErrno == 0) return "reset";
      return "";
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    // Left without a word so that the later checks in stage, such as the one for an
    // AttestationError, can name the failure.
    case CURLE_PEER_FAILED_VERIFICATION:
      return "";
    default:
      return "";
  }
}

}  // namespace

bool isTimeout(const std::exception_ptr& error) {
  return anyInChain(error, [](const std::exception& e) {
    auto t = dynamic_cast<const TransportError*>(&e);
    return t != nullptr && (t->code == CURLE_OPERATION_TIMEDOUT || (t->contextEnded && t->deadlineExceeded));
  });
}

std::string stage(const std::exception_ptr& error) {
  if (hasFault(error, Fault::ReleaseNotApproved)) return "not_approved";
  std::string word;
  anyInChain(error, [&](const std::exception& e) {
    // A transport error that gives no word does not end the walk, since another one in the chain
    // may.
    if (auto t = dynamic_cast<const TransportError*>(&e)) word = transportStage(*t);
    return !word.empty();
  });
  if (!word.empty()) return word;
  // Reached, for example, by a receive error with some other errno whose context had run out of
  // time.
  if (isTimeout(error)) return "timeout";
  if (findInChain<AttestationError>(error)) return "attestation";
  if (findInChain<EvidenceFetchError>(error)) return "fetch";
  return "other";
}

bool isKeyRejection(const std::exception_ptr& error) { return findInChain<AttestationError>(error) != nullptr; }

Reply refused(const std::exception_ptr& error) {
  Reply reply = errorReply(refusal(error));
  if (reply.error == "untrusted") reply.stage = stage(error);
  return reply;
}

}  // namespace vorla::runnerclient
