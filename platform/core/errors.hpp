#pragma once
// The error vocabulary every area builds on: an optional message (an error may carry none),
// an optional cause, and the named kinds with their fixed default texts.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Mixed into every error of the code base: the message as given (absent when none was
// given) and the cause. `what()` of an error without message is "".
class ErrorInfo {
 public:
  ErrorInfo(std::optional<std::string> message, std::exception_ptr cause)
      : message_(std::move(message)), cause_(std::move(cause)) {}
  virtual ~ErrorInfo() = default;

  const std::optional<std::string>& message() const noexcept { return message_; }
  const std::exception_ptr& cause() const noexcept { return cause_; }

  // Later failures of the same operation that this one was raised in place of. Added only by
  // the code that caught this error, before it is rethrown.
  void addSuppressed(std::exception_ptr error) { suppressed_.push_back(std::move(error)); }
  const std::vector<std::exception_ptr>& suppressed() const noexcept { return suppressed_; }

 private:
  std::optional<std::string> message_;
  std::exception_ptr cause_;
  std::vector<std::exception_ptr> suppressed_;
};

template <class StdBase>
class BasicError : public StdBase, public ErrorInfo {
 public:
  explicit BasicError(std::optional<std::string> message = std::nullopt,
                      std::exception_ptr cause = nullptr)
      : StdBase(message.value_or(std::string())), ErrorInfo(std::move(message), std::move(cause)) {}
};

// The common base of the areas' own error types.
class Error : public BasicError<std::runtime_error> {
 public:
  using BasicError::BasicError;
};

// "Illegal argument": a failed requirement on what the caller passed.
class IllegalArgumentError : public BasicError<std::invalid_argument> {
 public:
  explicit IllegalArgumentError(std::string message = "Failed requirement.",
                                std::exception_ptr cause = nullptr)
      : BasicError(std::move(message), std::move(cause)) {}
};

// "Illegal state": a failed check on the object's own state.
class IllegalStateError : public BasicError<std::logic_error> {
 public:
  explicit IllegalStateError(std::string message = "Check failed.", std::exception_ptr cause = nullptr)
      : BasicError(std::move(message), std::move(cause)) {}
};

class NullValueError : public BasicError<std::logic_error> {
 public:
  explicit NullValueError(std::string message = "Required value was null.")
      : BasicError(std::move(message)) {}
};

class NoSuchElementError : public BasicError<std::logic_error> {
 public:
  explicit NoSuchElementError(
      std::string message = "Collection contains no element matching the predicate.")
      : BasicError(std::move(message)) {}
};

class NumberFormatError : public IllegalArgumentError {
 public:
  using IllegalArgumentError::IllegalArgumentError;
};

class CharacterCodingError : public Error {
 public:
  using Error::Error;
};

class UnsupportedOperationError : public BasicError<std::logic_error> {
 public:
  explicit UnsupportedOperationError(std::optional<std::string> message = std::nullopt)
      : BasicError(std::move(message)) {}
};

// Every transport failure: network errors, aborted transfers, closed connections.
class IoError : public Error {
 public:
  using Error::Error;
};

// A time limit ran out. Distinct from cancellation: a caller may catch it as a failure.
class TimeoutError : public Error {
 public:
  using Error::Error;
};

// Cooperative cancellation of the current job. Derives from std::exception so that it
// unwinds through ordinary code, but handlers that mean "the operation failed" must let it
// pass: catch it first and rethrow, or call rethrowIfCancelled().
class CancellationError : public Error {
 public:
  explicit CancellationError(std::string message = "Job was cancelled", std::exception_ptr cause = nullptr)
      : Error(std::move(message), std::move(cause)) {}
};

// The message of any exception: an ErrorInfo's own (possibly absent), else `what()`.
std::optional<std::string> messageOf(const std::exception& error);
std::optional<std::string> messageOf(const std::exception_ptr& error);

// The cause of an exception: its ErrorInfo cause, else a std::nested_exception's.
std::exception_ptr causeOf(const std::exception& error);
std::exception_ptr causeOf(const std::exception_ptr& error);

// Calls fn for the error and every cause below it, outermost first; stops at 32 levels.
template <class Fn>
void forEachInChain(std::exception_ptr error, Fn&& fn) {
  for (int depth = 0; error && depth < 32; ++depth) {
    fn(error);
    error = causeOf(error);
  }
}

bool isCancellation(const std::exception_ptr& error);
// Rethrows `error` when it is a cancellation; returns otherwise.
void rethrowIfCancelled(const std::exception_ptr& error);
// Call inside a catch block: rethrows the exception being handled when it is a cancellation.
void rethrowIfCancelled();

// Not a cancellation, not out-of-memory, and a std::exception: a failure ordinary code may
// report and go on from.
bool isOrdinaryFailure(const std::exception_ptr& error);

// The demangled type name of the exception, last `::` component, without template arguments.
std::string shortTypeName(const std::exception& error);
std::string shortTypeName(const std::exception_ptr& error);
// The same for any type.
std::string demangledShortName(const char* mangled);

}  // namespace platform
