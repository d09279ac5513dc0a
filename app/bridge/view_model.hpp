#pragma once
// The base of every view model: a QObject handed to its QML view as an initial property
// (`required property SomeViewModel viewModel`), never made by QML.
//
// It owns its shared-state observations and one scope for its tasks (on the default pool; only
// deliveries go to the main thread). Both end in its destructor before its own members go;
// a subclass whose members are touched by its observations or tasks calls end() first in its
// own destructor, since a subclass's members are gone before this destructor runs.
// Every entry from QML runs through fromQml(), the main-thread guard.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/bridge/shared_state_stream.hpp"
#include "platform/async/scope.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"

namespace vorla::app {

class ViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A view model is made in C++ and handed to its view as an initial property")

 public:
  ~ViewModel() override;

 protected:
  explicit ViewModel(QObject* parent = nullptr);

  // Follows `stream` for the life of the view model (see sharedStateStream).
  template <class T>
  void follow(const platform::StateStream<T>& stream, std::type_identity_t<std::function<void(const T&)>> onValue,
              std::function<void()> onEnd = {}) {
    observations_.push_back(sharedStateStream<T>(stream, std::move(onValue), std::move(onEnd)));
  }
  template <class T>
  void follow(platform::Flow<T> flow, std::type_identity_t<std::function<void(const T&)>> onValue,
              std::function<void()> onEnd = {}) {
    observations_.push_back(sharedStateStream<T>(std::move(flow), std::move(onValue), std::move(onEnd)));
  }

  // Where the view model's own tasks run (delays are platform::delay inside them).
  const platform::Scope& scope() const { return scope_->scope(); }

  // Ends every observation, then closes and joins the scope. Idempotent; main thread only.
  void end();

  // Runs an entry from QML inside the main-thread guard.
  static void fromQml(const std::function<void()>& entry) noexcept { platform::runGuarded(entry); }

 private:
  std::vector<SharedStateObservation> observations_;
  std::unique_ptr<lumar::OwnedCoroutineScope> scope_;
};

}  // namespace vorla::app
