#pragma once
// Line 0 of every runner enrollment challenge: a constant of the runner protocol, the same in
// the backend that issues the challenge, the runner that activates it and this device.

namespace vorla::runner {

inline constexpr const char* RUNNER_ENROLLMENT_LABEL = "vorla-runner-enrollment-v1";

}  // namespace vorla::runner
