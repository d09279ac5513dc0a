#pragma once
// The model fields of the chat state: the picker's entries, the download gate, the active
// model's name, and the choice of a model or of thinking. Choices run as tasks in the view
// model's scope; every state change is one update of the state stream.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

class ChatModelSelection {
 public:
  static constexpr const char* SYSTEM_MODEL_UNAVAILABLE = "This system model is unavailable.";

  ChatModelSelection(std::shared_ptr<inference::IModelCatalogRepo> catalogue,
                     std::shared_ptr<services::ISettingsRepo> settings, model::ToastManager& toasts,
                     platform::Scope scope, platform::MutableStateStream<ChatUiState> state);

  void refresh();
  void publishBusy();
  // Returns at once; an unknown id is ignored.
  void selectModel(const std::string& variantId);
  // Returns at once.
  void setThinkingEnabled(bool enabled);
  void dismissModelGate();

 private:
  void chooseVariant(const inference::ModelVariant& variant);
  void endChoice(std::uint64_t generation);

  std::shared_ptr<inference::IModelCatalogRepo> catalogue_;
  std::shared_ptr<services::ISettingsRepo> settings_;
  model::ToastManager& toasts_;
  platform::Scope scope_;
  platform::MutableStateStream<ChatUiState> state_;
  std::atomic<std::uint64_t> selectionGeneration_{0};
  std::atomic<bool> busy_{false};
  std::atomic<bool> gateDismissed_{false};
  std::mutex choiceMutex_;
};

}  // namespace vorla::sharedviewmodel
