#pragma once
// libsodium must be initialised once before any of its functions that use randomness or
// pick an implementation at run time. Every user in the code base calls this first.

namespace platform {

// Initialises libsodium once per process; safe to call from any thread, any number of
// times. Throws IllegalStateError when the library cannot be initialised.
void ensureSodium();

}  // namespace platform
