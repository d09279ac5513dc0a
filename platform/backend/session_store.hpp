#pragma once
// Where a backend client keeps its session between runs. The client saves every new or
// refreshed session, loads one when it starts and deletes it on sign-out.

#include <memory>
#include <mutex>
#include <optional>

#include "platform/backend/backend_session.hpp"
#include "platform/core/errors.hpp"

namespace platform {

// No session is stored (or none may be handed out now).
class NoSessionError : public Error {
 public:
  explicit NoSessionError(std::string message = "No session found in storage") : Error(std::move(message)) {}
};

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  virtual void saveSession(const BackendSession& session) = 0;
  // Throws NoSessionError when there is none.
  virtual BackendSession loadSession() = 0;
  // Absent instead of NoSessionError; every other failure passes through.
  std::optional<BackendSession> loadSessionOrNull() {
    try {
      return loadSession();
    } catch (const NoSessionError&) {
      return std::nullopt;
    }
  }
  virtual void deleteSession() = 0;
};

// Keeps the session in memory only (a short-lived client, tests).
class MemorySessionStore final : public SessionStore {
 public:
  void saveSession(const BackendSession& session) override {
    std::lock_guard lock(mutex_);
    session_ = session;
  }
  BackendSession loadSession() override {
    std::lock_guard lock(mutex_);
    if (!session_) throw NoSessionError();
    return *session_;
  }
  void deleteSession() override {
    std::lock_guard lock(mutex_);
    session_.reset();
  }

 private:
  std::mutex mutex_;
  std::optional<BackendSession> session_;
};

}  // namespace platform
