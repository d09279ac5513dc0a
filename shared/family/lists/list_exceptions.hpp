#pragma once
// The three ways a recipient list can stand between a family operation and a sealed key: the
// list disagrees with the server, it is not verified, or the recipients asked for are not
// proven by the verified lists. Every family repository reports these to its callers.

#include <boost/describe/enum.hpp>

#include <optional>

#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/list_errors.hpp"

namespace vorla::family {

// Which list (and what it protects) a conflict belongs to.
enum class ListSpace { PERSONAL, FAMILY };
BOOST_DESCRIBE_ENUM(ListSpace, PERSONAL, FAMILY)

class ListConflictException : public platform::IllegalStateError {
 public:
  explicit ListConflictException(std::optional<ListSpace> space = std::nullopt)
      : IllegalStateError("Recipient list in conflict"), space_(space) {}
  const std::optional<ListSpace>& space() const noexcept { return space_; }

 private:
  std::optional<ListSpace> space_;
};

class ListUnverifiedException : public platform::IllegalStateError {
 public:
  ListUnverifiedException() : IllegalStateError("Recipient list not verified") {}
};

// error: none when the target lacked the version that should prove it.
class RecipientsUnverifiedException : public platform::IllegalStateError {
 public:
  explicit RecipientsUnverifiedException(std::optional<encryption::ListError> error = std::nullopt)
      : IllegalStateError("Recipients not verified"), error_(error) {}
  const std::optional<encryption::ListError>& error() const noexcept { return error_; }

 private:
  std::optional<encryption::ListError> error_;
};

}  // namespace vorla::family
