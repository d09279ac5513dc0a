#pragma once
// The feedback sheet's view model (import Vorla.Chat): the process's shared feedback view model
// and its state mirrored on the main thread. Seeded with the shared state's current value at
// construction, so the first drawing already shows it, then every delivered state assigned in
// turn (one uiStateChanged each); a delivery after the view model went assigns nothing.
//
// It has no form logic of its own: every user action of the sheet goes straight to the shared
// view model through the pass-through calls below. The derived values (`selectedReason`,
// `signInMessage`, `submissionError`) are read from the form and are none (null) while the
// state is `Submitted`; `form` is the form's fields, the defaults of an empty form while
// `Submitted` (so `canSubmit` and `isSubmitting` are false then).
//
// An error the user dismissed is none at once: the shared state's own clear reaches the sheet
// only after its queue, and the sheet's alert must not show that error again meanwhile. It
// stays none until a delivered state carries no error or another one.
//
// A report's reason goes to QML as its place in `feedbackReasons()` (0 "Incorrect",
// 1 "Didn’t follow request", 2 "Outdated", 3 "Other") and comes back the same way; the shared
// entry, not the place or its id, is what reaches the shared view model.
//
// A reply to report reaches `openResponseReport` as a QVariant holding a
// `model::ResponseReportContext`, or as its QML form (platform::toQml, as the chat state's
// `responseReportContext` gives it: a map with at least `conversationId` and `messageId`);
// anything else opens nothing.
// Main thread.
//
// QML: the sheet makes one on first build (the process's shared view model, through the
// accessor object) unless it is handed one.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "app/bridge/view_model.hpp"
#include "shared/model/feedback.hpp"
#include "shared/sharedviewmodel/feedback/feedback_shared_view_model.hpp"

namespace vorla::model {
class ToastManager;
}

namespace vorla::app::chat {

// The reasons a reply can be reported for, in the sheet's order.
enum class FeedbackReason { incorrect = 0, didNotFollowRequest = 1, outdated = 2, other = 3 };

struct FeedbackReasonEntry {
  FeedbackReason reason;
  model::ResponseReportReason shared;
  std::string_view title;  // the chip's English text
};

inline constexpr std::array<FeedbackReasonEntry, 4> kFeedbackReasons{{
    {FeedbackReason::incorrect, model::ResponseReportReason::INCORRECT, "Incorrect"},
    {FeedbackReason::didNotFollowRequest, model::ResponseReportReason::DID_NOT_FOLLOW_REQUEST,
     "Didn\u2019t follow request"},
    {FeedbackReason::outdated, model::ResponseReportReason::OUTDATED, "Outdated"},
    {FeedbackReason::other, model::ResponseReportReason::OTHER, "Other"},
}};

FeedbackReason feedbackReasonOf(model::ResponseReportReason shared);
model::ResponseReportReason sharedReasonOf(FeedbackReason reason);
// The reason at `index` of the table; none outside it.
std::optional<FeedbackReason> feedbackReasonAt(int index);

class FeedbackSheetViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)
  Q_PROPERTY(bool isSubmitted READ isSubmitted NOTIFY uiStateChanged)
  Q_PROPERTY(QVariantMap form READ form NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant selectedReason READ selectedReasonForQml NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant signInMessage READ signInMessageForQml NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant submissionError READ submissionErrorForQml NOTIFY uiStateChanged)

 public:
  using UiState = sharedviewmodel::FeedbackUiState;

  // Over the process's shared view model (through the accessor object) and toasts.
  explicit FeedbackSheetViewModel(QObject* parent = nullptr);
  // `toasts` null: the process's toasts.
  FeedbackSheetViewModel(std::shared_ptr<sharedviewmodel::FeedbackSharedViewModel> sharedViewModel,
                         model::ToastManager* toasts, QObject* parent = nullptr);
  ~FeedbackSheetViewModel() override;

  const UiState& uiState() const { return uiState_; }
  const std::shared_ptr<sharedviewmodel::FeedbackSharedViewModel>& sharedViewModel() const { return shared_; }

  std::optional<FeedbackReason> selectedReason() const;
  std::optional<std::string> signInMessage() const;
  std::optional<std::string> submissionError() const;
  bool isSubmitted() const;

  QVariantMap uiStateForQml() const;
  QVariantMap form() const;
  QVariant selectedReasonForQml() const;
  QVariant signInMessageForQml() const;
  QVariant submissionErrorForQml() const;

  // The reasons in order: [{index, title}], the titles from the string table.
  Q_INVOKABLE QVariantList feedbackReasons() const;

  // Straight to the shared view model. `conversation` a text, or null for none.
  Q_INVOKABLE void open(const QVariant& conversation);
  Q_INVOKABLE void openResponseReport(const QVariant& context);
  Q_INVOKABLE void setEmail(const QString& value);
  Q_INVOKABLE void setDescription(const QString& value);
  Q_INVOKABLE void setIncludeConversation(bool value);
  // `index` a place of the reason table; any other is ignored.
  Q_INVOKABLE void setReason(int index);
  Q_INVOKABLE void submit();
  Q_INVOKABLE void dismissSubmissionError();

  // On the process's toasts (or those given at construction).
  Q_INVOKABLE void showToast(const QString& message, const QString& icon);

 Q_SIGNALS:
  void uiStateChanged();

 private:
  const sharedviewmodel::feedback_ui_state::Editing* editing() const;
  // The form's error as the shared state has it, dismissed or not.
  std::optional<std::string> formError() const;

  std::shared_ptr<sharedviewmodel::FeedbackSharedViewModel> shared_;
  model::ToastManager* toasts_ = nullptr;
  UiState uiState_;
  std::optional<std::string> dismissedError_;
};

// The sheet's watch on its view model's Submitted state: the value when the watch gets its
// view model is not acted on; each later change to Submitted emits `submitted` once (a change
// back to the form emits nothing). Main thread.
class FeedbackSubmissionWatch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::chat::FeedbackSheetViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)

 public:
  using QObject::QObject;
  FeedbackSheetViewModel* viewModel() const { return viewModel_; }
  void setViewModel(FeedbackSheetViewModel* viewModel);

 Q_SIGNALS:
  void viewModelChanged();
  void submitted();

 private:
  void check();

  QPointer<FeedbackSheetViewModel> viewModel_;
  QMetaObject::Connection connection_;
  bool seenSubmitted_ = false;
};

}  // namespace vorla::app::chat
