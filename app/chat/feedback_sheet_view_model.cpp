/*
 * Mirrors the shared feedback state for the sheet and forwards the user's actions to the shared
 * view model. State flows one way: a delivery replaces the mirror, a signal follows, and the
 * getters derive their values from the mirror on each read. The one piece of local state that
 * alters what they show is the dismissed error. Values from QML are converted back to C++ types
 * before they are forwarded, and a separate watch turns the state signal into a single event per
 * submission.
 */
#include "app/chat/feedback_sheet_view_model.hpp"

#include <QJSValue>
#include <QPointer>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include <utility>

#include "platform/core/values.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::chat {

using sharedviewmodel::FeedbackSharedViewModel;
using sharedviewmodel::feedback_ui_state::Editing;

namespace {

// Covers both QML forms of nothing: undefined arrives as an invalid variant, null as a null one.
bool isAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// The way back from platform::toQml for the records a reply's report carries: a field missing
// from the map keeps its default; an absent value gives an empty optional.
template <class T>
void readQml(const QVariant& value, T& out) {
  if constexpr (platform::detail::IsOptional<T>::value) {
    if (isAbsent(value)) {
      out.reset();
    } else {
      typename T::value_type inner{};
      readQml(value, inner);
      out = std::move(inner);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = value.toString().toStdString();
  } else if constexpr (std::is_same_v<T, bool>) {
    // Has to come before the integral branch, because std::is_integral holds for bool too.
    out = value.toBool();
  } else if constexpr (std::is_integral_v<T>) {
    // Large integers arrive as decimal text.
    out = static_cast<T>(value.toLongLong());
  } else if constexpr (std::is_floating_point_v<T>) {
    out = static_cast<T>(value.toDouble());
  } else if constexpr (platform::detail::IsVector<T>::value) {
    out.clear();
    for (const QVariant& element : value.toList()) {
      typename T::value_type item{};
      readQml(element, item);
      out.push_back(std::move(item));
    }
  } else if constexpr (platform::detail::DescribedEnum<T>) {
    // By the enumeration's id text where it has one, else by its described name.
    const QString text = value.toString();
    // Each enumerator goes through the same toQml that produced the text, so the comparison
    // follows its choice of id or name. Text that matches none leaves the value as it was.
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto entry) {
      if (platform::toQml(entry.value).toString() == text) out = entry.value;
    });
  } else if constexpr (platform::detail::Described<T>) {
    const QVariantMap map = value.toMap();
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    // Recurses by member type, so nested records, lists and optionals are read by the same rules.
    boost::mp11::mp_for_each<Members>([&](auto member) {
      const auto found = map.constFind(QString::fromLatin1(member.name));
      if (found != map.constEnd()) readQml(*found, out.*member.pointer);
    });
  } else {
    // The condition depends on T, so it fails only when an unsupported type is actually used.
    static_assert(sizeof(T) == 0, "readQml: a type a reply's report does not carry");
  }
}

std::optional<model::ResponseReportContext> reportContextOf(const QVariant& given) {
  // A JavaScript value is unwrapped first; otherwise its own type would hide the record or map
  // inside it from the checks below.
  const QVariant value = given.metaType() == QMetaType::fromType<QJSValue>() ? given.value<QJSValue>().toVariant() : given;
  if (value.metaType() == QMetaType::fromType<model::ResponseReportContext>()) {
    return value.value<model::ResponseReportContext>();
  }
  if (isAbsent(value) || !value.canConvert<QVariantMap>()) return std::nullopt;
  const QVariantMap map = value.toMap();
  // Both keys are required up front because readQml skips missing fields silently and would return
  // a report with default ids.
  if (!map.contains(QStringLiteral("conversationId")) || !map.contains(QStringLiteral("messageId"))) return std::nullopt;
  model::ResponseReportContext context;
  readQml(value, context);
  return context;
}

}  // namespace

FeedbackReason feedbackReasonOf(model::ResponseReportReason shared) {
  for (const FeedbackReasonEntry& entry : kFeedbackReasons) {
    if (entry.shared == shared) return entry.reason;
  }
  return FeedbackReason::other;  // unreachable: the table holds every entry
}

// Indexes the table by the enumerator's number, so the table's order must follow the enumeration:
// outdated is 2 and must stay the third entry. A number outside the table makes at() throw.
model::ResponseReportReason sharedReasonOf(FeedbackReason reason) {
  return kFeedbackReasons.at(static_cast<std::size_t>(reason)).shared;
}

std::optional<FeedbackReason> feedbackReasonAt(int index) {
  // Tested while still signed: -1 cast to size_t would become a huge index.
  if (index < 0 || index >= static_cast<int>(kFeedbackReasons.size())) return std::nullopt;
  return kFeedbackReasons[static_cast<std::size_t>(index)].reason;
}

FeedbackSheetViewModel::FeedbackSheetViewModel(QObject* parent)
    : FeedbackSheetViewModel(di::Inject().feedbackSharedViewModel(), nullptr, parent) {}

FeedbackSheetViewModel::FeedbackSheetViewModel(std::shared_ptr<FeedbackSharedViewModel> sharedViewModel,
                                               model::ToastManager* toasts, QObject* parent)
    : ViewModel(parent), shared_(std::move(sharedViewModel)), toasts_(toasts) {
  const auto states = shared_->uiState();
  // Set before following, so getters have a real state even if no delivery has come yet.
  uiState_ = states.value();
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<UiState>(states, [self = QPointer<FeedbackSheetViewModel>(this)](const UiState& state) {
    if (!self) return;
    self->uiState_ = state;
    // Needs the new state already assigned, since formError() reads it. After "Offline" is
    // dismissed, a delivery still carrying "Offline" keeps it hidden; one with no error or with
    // "Timed out" forgets the dismissal, so a later "Offline" shows again.
    if (self->dismissedError_ && self->formError() != self->dismissedError_) self->dismissedError_.reset();
    Q_EMIT self->uiStateChanged();
  });
}

// Runs while the members still exist; they are destroyed after this body.
FeedbackSheetViewModel::~FeedbackSheetViewModel() { end(); }

// Points into the mirrored state, so the result must not be kept past the next delivery. Null
// means the state is not the form.
const Editing* FeedbackSheetViewModel::editing() const { return std::get_if<Editing>(&uiState_); }

bool FeedbackSheetViewModel::isSubmitted() const { return editing() == nullptr; }

std::optional<FeedbackReason> FeedbackSheetViewModel::selectedReason() const {
  const Editing* form = editing();
  if (form == nullptr || !form->selectedReason) return std::nullopt;
  return feedbackReasonOf(*form->selectedReason);
}

std::optional<std::string> FeedbackSheetViewModel::signInMessage() const {
  const Editing* form = editing();
  return form != nullptr ? form->signInMessage() : std::nullopt;
}

std::optional<std::string> FeedbackSheetViewModel::formError() const {
  const Editing* form = editing();
  return form != nullptr ? form->submissionError : std::nullopt;
}

// What the sheet shows: the form's error unless it equals the dismissed one.
std::optional<std::string> FeedbackSheetViewModel::submissionError() const {
  auto error = formError();
  if (error && error == dismissedError_) return std::nullopt;
  return error;
}

QVariantMap FeedbackSheetViewModel::uiStateForQml() const { return platform::toQml(uiState_).toMap(); }

QVariantMap FeedbackSheetViewModel::form() const {
  const Editing* form = editing();
  const Editing empty;
  QVariantMap map = platform::toQml(form != nullptr ? *form : empty).toMap();
  map.insert(QStringLiteral("canSubmit"), form != nullptr && form->canSubmit());
  return map;
}

QVariant FeedbackSheetViewModel::selectedReasonForQml() const {
  const auto reason = selectedReason();
  // A null variant reaches QML as null, where an invalid one would be undefined.
  return reason ? QVariant(static_cast<int>(*reason)) : QVariant::fromValue(nullptr);
}

QVariant FeedbackSheetViewModel::signInMessageForQml() const { return platform::toQml(signInMessage()); }

QVariant FeedbackSheetViewModel::submissionErrorForQml() const { return platform::toQml(submissionError()); }

QVariantList FeedbackSheetViewModel::feedbackReasons() const {
  QVariantList reasons;
  for (const FeedbackReasonEntry& entry : kFeedbackReasons) {
    // The copy guarantees the terminating null that c_str() callers rely on and a string_view
    // doesn't promise.
    const std::string key(entry.title);
    reasons.push_back(QVariantMap{
        {QStringLiteral("index"), static_cast<int>(entry.reason)},
        {QStringLiteral("title"), platform::localized(key.c_str(), QString::fromUtf8(key.data(), key.size()))}});
  }
  return reasons;
}

void FeedbackSheetViewModel::open(const QVariant& conversation) {
  fromQml([&] {
    std::optional<std::string> id;
    // Null leaves the id unset, while an empty text is passed on as a present, empty id.
    if (conversation.isValid() && !conversation.isNull()) id = conversation.toString().toStdString();
    shared_->open(id);
  });
}

void FeedbackSheetViewModel::openResponseReport(const QVariant& context) {
  fromQml([&] {
    const auto report = reportContextOf(context);
    if (report) shared_->openResponseReport(*report);
  });
}

void FeedbackSheetViewModel::setEmail(const QString& value) {
  fromQml([&] { shared_->setEmail(value.toStdString()); });
}

void FeedbackSheetViewModel::setDescription(const QString& value) {
  fromQml([&] { shared_->setDescription(value.toStdString()); });
}

void FeedbackSheetViewModel::setIncludeConversation(bool value) {
  fromQml([&] { shared_->setIncludeConversation(value); });
}

void FeedbackSheetViewModel::setReason(int index) {
  fromQml([&] {
    const auto reason = feedbackReasonAt(index);
    // Goes from place to reason to shared entry: 2 becomes OUTDATED, while 4 gives none and
    // nothing is forwarded.
    if (reason) shared_->setReason(sharedReasonOf(*reason));
  });
}

void FeedbackSheetViewModel::submit() {
  fromQml([&] { shared_->submit(); });
}

void FeedbackSheetViewModel::dismissSubmissionError() {
  fromQml([&] {
    if (const auto error = submissionError()) {
      // Recorded before the signal, because handlers read submissionError() again and must find
      // none. With no visible error there is no signal, but the shared call below is still made.
      dismissedError_ = error;
      Q_EMIT uiStateChanged();
    }
    shared_->dismissSubmissionError();
  });
}

void FeedbackSheetViewModel::showToast(const QString& message, const QString& icon) {
  fromQml([&] {
    (toasts_ != nullptr ? *toasts_ : model::ToastManager::shared()).showToast(message.toStdString(), icon.toStdString());
  });
}

void FeedbackSubmissionWatch::setViewModel(FeedbackSheetViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  // Drops the former view model's connection, which would otherwise keep calling check().
  QObject::disconnect(connection_);
  viewModel_ = viewModel;
  // Takes the starting value before connecting, so a view model that is already submitted triggers
  // nothing.
  seenSubmitted_ = viewModel != nullptr && viewModel->isSubmitted();
  if (viewModel != nullptr) {
    connection_ = connect(viewModel, &FeedbackSheetViewModel::uiStateChanged, this, &FeedbackSubmissionWatch::check);
  }
  Q_EMIT viewModelChanged();
}

void FeedbackSubmissionWatch::check() {
  // The QPointer turns null when the view model is destroyed.
  if (!viewModel_) return;
  const bool submitted = viewModel_->isSubmitted();
  // The signal also fires for edits and dismissals, so only a flip counts: starting at false, the
  // readings true, true, false, true emit twice.
  if (submitted == seenSubmitted_) return;
  // Stored before emitting, so a handler that causes another check() doesn't emit again for the
  // same submission.
  seenSubmitted_ = submitted;
  if (submitted) Q_EMIT this->submitted();
}

}  // namespace vorla::app::chat
