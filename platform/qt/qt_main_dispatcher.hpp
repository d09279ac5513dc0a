#pragma once
// The main dispatcher over Qt's event loop. Installed right after the application object is
// made, before anything can post to the main thread. Tasks run on the GUI thread in the order
// each thread posted them, inside the main-thread guard. Once the application object is gone
// dispatch() refuses with IllegalStateError "The application object is gone" (a job launched
// then fails with it); a task still queued when it goes is discarded unrun (a job's body so
// discarded ends its job as cancelled).

#include <QCoreApplication>

#include <memory>
#include <mutex>
#include <thread>

#include "platform/async/dispatcher.hpp"

namespace platform {

class QtMainDispatcher final : public MainDispatcher {
 public:
  // Call on the GUI thread with the living application object.
  explicit QtMainDispatcher(QCoreApplication& application);

  void dispatch(Task task) override;
  bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

 private:
  struct Receiver {
    std::mutex mutex;
    QObject* object = nullptr;  // a child of the application; null once it is destroyed
  };
  std::shared_ptr<Receiver> receiver_;
  std::thread::id mainThread_;
};

// Makes the dispatcher for `application`, installs it as the process's main dispatcher and
// returns it.
std::shared_ptr<QtMainDispatcher> installQtMainDispatcher(QCoreApplication& application);

}  // namespace platform
