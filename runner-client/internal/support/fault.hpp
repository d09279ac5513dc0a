#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vorla::runnerclient {

// The library's own named failures. They are recognised by kind anywhere in a chain of
// nested exceptions, so wrapping one with more context never changes the reply it gives.
enum class Fault {
  Request,                    // "request"
  KeyChanged,                 // "key changed"
  ReleaseNotApproved,         // "release not approved"
  ReleaseRevoked,             // "release revoked"
  ListUnavailable,            // "approval list unavailable"
  ListFetchDidNotFinish,      // "approval list fetch did not finish"
  ListFetchFailed,            // "approval list fetch failed"
  ListVersionBelowCache,      // "approval list version below the cached version"
  ListDiffersAtSameVersion,   // "approval list differs from the cached list at the same version"
  ListNotSignedBySuccessor,   // "approval list not signed by the cached list's key or its successor"
  ListMalformed,              // "approval list malformed"
  ListSignatureInvalid,       // "approval list signature invalid"
  UntrustedEndpoint,          // "untrusted runner endpoint"
};

const char* faultText(Fault fault);

class RunnerFault : public std::runtime_error {
 public:
  explicit RunnerFault(Fault fault) : std::runtime_error(faultText(fault)), fault_(fault) {}
  Fault fault() const noexcept { return fault_; }

 private:
  Fault fault_;
};

[[noreturn]] inline void fail(Fault fault) { throw RunnerFault(fault); }

// Calls `visit` for every exception in the chain (the exception itself first, then each
// nested cause); stops early when `visit` returns true and reports whether it did.
template <typename Visit>
bool anyInChain(const std::exception_ptr& error, Visit&& visit) {
  std::exception_ptr current = error;
  for (int depth = 0; current && depth < 32; ++depth) {
    std::exception_ptr next;
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      if (visit(e)) return true;
      if (auto nested = dynamic_cast<const std::nested_exception*>(&e)) next = nested->nested_ptr();
    } catch (...) {
      return false;
    }
    current = next;
  }
  return false;
}

template <typename T>
const T* findInChain(const std::exception_ptr& error) {
  const T* found = nullptr;
  anyInChain(error, [&](const std::exception& e) {
    found = dynamic_cast<const T*>(&e);
    return found != nullptr;
  });
  return found;
}

bool hasFault(const std::exception_ptr& error, Fault fault);

}  // namespace vorla::runnerclient
