/*
 * Gives each Fault its fixed text, which RunnerFault carries as its message, and looks for a fault
 * in a chain of nested exceptions by kind, not by text.
 */
#include "runner-client/internal/support/fault.hpp"

namespace vorla::runnerclient {

const char* faultText(Fault fault) {
  switch (fault) {
    case Fault::Request: return "request";
    case Fault::KeyChanged: return "key changed";
    case Fault::ReleaseNotApproved: return "release not approved";
    case Fault::ReleaseRevoked: return "release revoked";
    case Fault::ListUnavailable: return "approval list unavailable";
    case Fault::ListFetchDidNotFinish: return "approval list fetch did not finish";
    case Fault::ListFetchFailed: return "approval list fetch failed";
    case Fault::ListVersionBelowCache: return "approval list version below the cached version";
    case Fault::ListDiffersAtSameVersion: return "approval list differs from the cached list at the same version";
    case Fault::ListNotSignedBySuccessor: return "approval list not signed by the cached list's key or its successor";
    case Fault::ListMalformed: return "approval list malformed";
    case Fault::ListSignatureInvalid: return "approval list signature invalid";
    case Fault::UntrustedEndpoint: return "untrusted runner endpoint";
  }
  // Reached only for a value outside the enumerators; with no default case, compilers can warn
  // when a new one lacks its text.
  return "unknown";
}

bool hasFault(const std::exception_ptr& error, Fault fault) {
  return anyInChain(error, [&](const std::exception& e) {
    // Another exception type gives null and the search moves on to its nested cause, so a fault
    // wrapped in a plain runtime_error is still found.
    auto f = dynamic_cast<const RunnerFault*>(&e);
    return f != nullptr && f->fault() == fault;
  });
}

}  // namespace vorla::runnerclient
