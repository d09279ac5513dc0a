#pragma once
// The process-wide objects are never destroyed at exit, so a client registered here is closed
// (what it still holds is sent, within its close-flush limit) when the process exits normally
// (return from main or std::exit).

#include <memory>

#include "app/analytics/post_hog_capture_client.hpp"

namespace vorla::app {

// Registers `client` for closing at exit; a client gone by then is skipped.
void closeAtExit(const std::weak_ptr<PostHogCaptureClient>& client);
// What the exit hook does: closes every registered client that is still alive.
void closeClientsRegisteredForExit();

}  // namespace vorla::app
