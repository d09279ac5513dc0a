#include "platform/bytes/sodium.hpp"

#include <sodium.h>

#include "platform/core/errors.hpp"

namespace platform {

void ensureSodium() {
  // A function-local static is initialised exactly once even under concurrent first calls.
  static const bool initialised = sodium_init() >= 0;
  if (!initialised) throw IllegalStateError("libsodium could not be initialised");
}

}  // namespace platform
