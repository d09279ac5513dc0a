#pragma once
// The failure of rating a reply that cannot be reached any more: no chat repository, the
// conversation is not the open one, or the reply is no longer among its rows.

#include "platform/core/errors.hpp"

namespace vorla::chat {

class ResponseUnavailableException : public platform::IllegalStateError {
 public:
  ResponseUnavailableException() : IllegalStateError("This response is no longer available.") {}
};

}  // namespace vorla::chat
