#pragma once
// Fixed states of the chat's sheets and menus for their galleries (gallery/*.qml, drawn by
// scripts/render-qml; QML module Vorla.Chat.Samples, linked only into the render program): a
// feedback sheet's view model over a shared feedback view model that reaches no backend, filled
// as a person would fill it, and a chat view model in a given state whose actions do nothing.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/chat/chat_view_model.hpp"
#include "app/chat/feedback_sheet_view_model.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::app::chat::testing {
struct StandInFeedback;
}

namespace vorla::app::chat::gallery {

// The feedback sheet's view model, signed in; `fill` types into the form the sheet opened.
class SampleFeedback : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::chat::FeedbackSheetViewModel* viewModel READ viewModel CONSTANT)
  // A reply to report, in the chat state's form.
  Q_PROPERTY(QVariant reply READ reply CONSTANT)

 public:
  explicit SampleFeedback(QObject* parent = nullptr);
  ~SampleFeedback() override;
  FeedbackSheetViewModel* viewModel() const { return viewModel_.get(); }
  QVariant reply() const;

  // `reason` a place of the reason table, or -1 for none.
  Q_INVOKABLE void fill(const QString& email, const QString& description, int reason, bool includeConversation);

 private:
  std::unique_ptr<testing::StandInFeedback> stand_;
  std::unique_ptr<FeedbackSheetViewModel> viewModel_;
};

// A chat view model showing a named conversation with two messages and a usable model.
class SampleChat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::chat::ChatViewModel* viewModel READ viewModel CONSTANT)

 public:
  explicit SampleChat(QObject* parent = nullptr);
  ~SampleChat() override;
  ChatViewModel* viewModel() const;

 protected:
  SampleChat(sharedviewmodel::ChatUiState state, QObject* parent);

 private:
  platform::MutableStateStream<sharedviewmodel::ChatUiState> states_;
  std::unique_ptr<ChatViewModel> viewModel_;
};

// A new chat with only a compaction divider and no usable model.
class SampleNewChat : public SampleChat {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit SampleNewChat(QObject* parent = nullptr);
};

}  // namespace vorla::app::chat::gallery
