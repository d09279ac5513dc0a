#pragma once
// The local test driver's door into a running application (builds configured with
// VORLA_LOCAL_SERVICES=ON only): a Unix socket taking one command per line, which finds items
// of the application's windows by object name or shown text, presses, types, reads properties
// and saves screenshots.

#include <filesystem>

namespace vorla::app {

// On the main thread, once. Throws std::runtime_error when the socket cannot be listened on.
void startAutomationServer(const std::filesystem::path& socket);

}  // namespace vorla::app
