/*
 * Mirrors the shared agent-link state for QML and passes QML's actions back. A state comes in from
 * the constructor or from the stream that observe opens, and both go through setUiState, which
 * stores it, rebuilds the map and then emits uiStateChanged. Actions go out through fromQml and
 * change no stored state, so a screen sees their effect when a later state arrives. The alert
 * texts are worked out on read from the same stored state, so they agree with the map.
 * AgentCodeEcho sits beside this path and compares texts the field sent with codes that come back.
 */
#include "app/agents/agent_link_view_model.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantList>

#include <algorithm>
#include <utility>

#include "app/agents/agents_qml_values.hpp"
#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using flowcoordinator::FlowBackResult;
using model::AgentLinkFailure;
using model::AgentSpace;
using sharedviewmodel::AgentLinkAlert;
using sharedviewmodel::AgentLinkUiState;

namespace {

// Qt looks a translation up by context and source text together. Changing either one loses the
// existing translation, and the source text is shown instead.
QString trAgentLink(const char* text) { return QCoreApplication::translate("AgentLinkView", text); }

// An empty optional gives an invalid QVariant, which stays distinct from the empty string nameOf
// gives for a value it cannot name.
template <class E>
QVariant optionalName(const std::optional<E>& value) {
  return value ? QVariant(nameOf(*value)) : QVariant();
}

// Null has two causes: global() throws IllegalStateError, or the container has no such view model.
// Inject is asked after both checks, and the constructor turns null into the idle state.
std::shared_ptr<sharedviewmodel::AgentLinkSharedViewModel> processAgentLink() {
  platform::Container* container = nullptr;
  try {
    container = &platform::Container::global();
  } catch (const platform::IllegalStateError&) {
    return nullptr;
  }
  if (!container->getOrNull<sharedviewmodel::AgentLinkSharedViewModel>()) return nullptr;
  return di::Inject().agentLinkSharedViewModel();
}

// The match is exact and case-sensitive: "FAMILY" gives a space, "Family" gives nullopt, and
// setSpace then drops the call.
std::optional<AgentSpace> spaceOf(const QString& name) {
  if (name == QLatin1String("PERSONAL")) return AgentSpace::PERSONAL;
  if (name == QLatin1String("FAMILY")) return AgentSpace::FAMILY;
  return std::nullopt;
}

}  // namespace

QString agentLinkFailureMessage(AgentLinkFailure failure) {
  switch (failure) {
    case AgentLinkFailure::NOT_FOUND:
      return trAgentLink("That code isn’t waiting for approval.");
    case AgentLinkFailure::TAKEN:
      return trAgentLink("Someone else already used this code.");
    case AgentLinkFailure::EXPIRED:
      return trAgentLink("This code has expired. Start again from the agent.");
    case AgentLinkFailure::RATE_LIMITED:
      return trAgentLink("Too many tries. Wait a minute and try again.");
    case AgentLinkFailure::FAILED:
      break;
  }
  return trAgentLink("Vorla couldn’t check that code. Try again.");
}

// Without an alert this still gives the last title, so a non-empty title doesn't mean that an
// alert is up. The message or the map's "alert" tells that.
QString agentLinkAlertTitle(const AgentLinkUiState& state) {
  if (state.alert == AgentLinkAlert::SCAN_UNRECOGNIZED) return trAgentLink("Not a Vorla code");
  if (state.alert == AgentLinkAlert::APPROVE_FAILED) return trAgentLink("Couldn’t link this agent");
  return trAgentLink("Couldn’t use that code");
}

QString agentLinkAlertMessage(const AgentLinkUiState& state) {
  if (!state.alert) return {};
  switch (*state.alert) {
    case AgentLinkAlert::SCAN_UNRECOGNIZED:
      return trAgentLink("That QR code isn’t from Vorla. Scan the one on your agent’s page, or type its code.");
    case AgentLinkAlert::APPROVE_FAILED:
      return trAgentLink("Linking didn’t finish. Check your connection and try again.");
    case AgentLinkAlert::LOOKUP_FAILED:
      break;
  }
  // A failed lookup with no recorded reason gets the general wording. With EXPIRED recorded, the
  // text is the one about an expired code.
  return agentLinkFailureMessage(state.lookupFailure.value_or(AgentLinkFailure::FAILED));
}

// With agentLinkApprovalAlertMessage this splits the alerts so that no state fills both texts:
// SCAN_UNRECOGNIZED gives text here and none there, APPROVE_FAILED the reverse.
QString agentLinkCodeAlertMessage(const AgentLinkUiState& state) {
  if (state.alert == AgentLinkAlert::APPROVE_FAILED) return {};
  return agentLinkAlertMessage(state);
}

QString agentLinkApprovalAlertMessage(const AgentLinkUiState& state) {
  // An empty optional also differs from APPROVE_FAILED, so a state without an alert leaves here
  // too.
  if (state.alert != AgentLinkAlert::APPROVE_FAILED) return {};
  return agentLinkAlertMessage(state);
}

// QML finds these values by key at run time. A renamed key still compiles, but the bindings that
// read it get undefined.
QVariantMap agentLinkStateForQml(const AgentLinkUiState& state) {
  QVariantList path;
  for (auto step : state.path) path.push_back(nameOf(step));
  return {{"step", nameOf(state.step)},
          {"path", path},
          {"isBackBlocked", state.isBackBlocked},
          {"code", QString::fromStdString(state.code)},
          {"canLookUp", state.canLookUp},
          {"isLookingUp", state.isLookingUp},
          {"lookupFailure", optionalName(state.lookupFailure)},
          {"agentName", optionalText(state.agentName)},
          {"redirectHost", optionalText(state.redirectHost)},
          {"iconName", QString::fromStdString(state.iconName())},
          {"personal", state.personal},
          {"family", state.family},
          {"showsFamily", state.showsFamily},
          {"spacesLocked", state.spacesLocked},
          {"isApproving", state.isApproving},
          {"isDeclining", state.isDeclining},
          {"approveFailed", state.approveFailed},
          {"expired", state.expired},
          {"alert", optionalName(state.alert)},
          {"canTurnOffPersonal", state.canTurnOffSpace(AgentSpace::PERSONAL)},
          {"canTurnOffFamily", state.canTurnOffSpace(AgentSpace::FAMILY)}};
}

bool popAgentLinkSteps(int removed, const std::function<FlowBackResult()>& requestBack) {
  for (int i = 0; i < removed; ++i) {
    // Steps that already went back are not restored. With `removed` 3 and the answers NAVIGATED,
    // BLOCKED, there are two calls, one step is gone and the result is false.
    if (requestBack() != FlowBackResult::NAVIGATED) return false;
  }
  return true;
}

// Texts are kept oldest first, repeats included, so a text sent twice can be matched twice. The
// 65th unanswered text pushes out the first, which would count as a new code if it came back.
void AgentCodeEcho::sent(const std::string& text) {
  sent_.push_back(text);
  // A field sends each edit once or twice: a long run of unanswered texts is not kept.
  while (sent_.size() > 64) sent_.pop_front();
}

// Searches from the oldest text. After sending "A", "AB", "ABC", the code "AB" is an echo: "A" and
// "AB" are forgotten, "ABC" stays, and the field keeps its text.
bool AgentCodeEcho::takes(const std::string& code) {
  const auto echo = std::find(sent_.begin(), sent_.end(), code);
  if (echo == sent_.end()) {
    // The field now takes a code from elsewhere, so what it sent before no longer counts. One of
    // those texts arriving later is taken as a new code.
    sent_.clear();
    return true;
  }
  // The end of an erase range is exclusive, so the + 1 removes the match itself as well.
  sent_.erase(sent_.begin(), echo + 1);
  return false;
}

AgentLinkViewModel::AgentLinkViewModel(QObject* parent) : AgentLinkViewModel(processAgentLink(), parent) {}

AgentLinkViewModel::AgentLinkViewModel(std::shared_ptr<sharedviewmodel::AgentLinkSharedViewModel> shared,
                                       QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)) {
  // Fills the map before QML can read it. The body must use shared_, since the parameter has been
  // moved from.
  setUiState(shared_ ? shared_->uiState().value() : AgentLinkUiState{});
}

AgentLinkViewModel::~AgentLinkViewModel() {
  // The stream is cancelled first, while the members that setUiState writes still exist.
  endObservation();
  end();
}

void AgentLinkViewModel::setUiState(AgentLinkUiState state) {
  uiState_ = std::move(state);
  // The map must be rebuilt before the signal, because directly connected handlers read the
  // properties during the emit.
  uiStateForQml_ = agentLinkStateForQml(uiState_);
  Q_EMIT uiStateChanged();
}

void AgentLinkViewModel::observe() {
  if (!shared_) return;
  // The QPointer turns null once the object is destroyed, so a state delivered late is dropped.
  observation_ = sharedStateStream<AgentLinkUiState>(
      shared_->uiState(), [self = QPointer<AgentLinkViewModel>(this)](const AgentLinkUiState& state) {
        if (self) self->setUiState(state);
      });
}

void AgentLinkViewModel::endObservation() { observation_.cancel(); }

QString AgentLinkViewModel::formatCode(const QString& typed) {
  return QString::fromStdString(model::AgentLinkCodes().formatInput(typed.toStdString()));
}

void AgentLinkViewModel::startLinking() {
  fromQml([&] { if (shared_) shared_->startLinking(); });
}

void AgentLinkViewModel::setCode(const QString& code) {
  fromQml([&] { if (shared_) shared_->setCode(code.toStdString()); });
}

void AgentLinkViewModel::lookUp() {
  fromQml([&] { if (shared_) shared_->lookUp(); });
}

void AgentLinkViewModel::confirmStarted() {
  fromQml([&] { if (shared_) shared_->confirmStarted(); });
}

void AgentLinkViewModel::setSpace(const QString& space, bool enabled) {
  const auto value = spaceOf(space);
  if (!value) return;
  fromQml([&] { if (shared_) shared_->setSpace(*value, enabled); });
}

void AgentLinkViewModel::approve() {
  fromQml([&] { if (shared_) shared_->approve(); });
}

void AgentLinkViewModel::decline() {
  fromQml([&] { if (shared_) shared_->decline(); });
}

void AgentLinkViewModel::done() {
  fromQml([&] { if (shared_) shared_->done(); });
}

void AgentLinkViewModel::dismissAlert() {
  fromQml([&] { if (shared_) shared_->dismissAlert(); });
}

QString AgentLinkViewModel::requestBack() {
  // BLOCKED stands when there is no shared view model to ask. The value is read right after
  // fromQml, so this relies on the lambda having run by then.
  FlowBackResult result = FlowBackResult::BLOCKED;
  fromQml([&] { if (shared_) result = shared_->requestBack(); });
  return nameOf(result);
}

bool AgentLinkViewModel::popSteps(int removed) {
  bool all = true;
  fromQml([&] {
    all = popAgentLinkSteps(removed, [&] {
      return shared_ ? shared_->requestBack() : FlowBackResult::BLOCKED;
    });
  });
  // The map is not rebuilt, since the signal alone makes bindings read it again. Without a shared
  // view model, popSteps(2) stops at the first BLOCKED, signals and returns false; popSteps(0)
  // returns true without a signal.
  if (!all) Q_EMIT uiStateChanged();
  return all;
}

QString AgentCodeField::format(const QString& typed) { return AgentLinkViewModel::formatCode(typed); }

// invokeMethod matches the argument types, and a QML function takes QVariant where the C++ method
// takes int. Its result says whether a call was made, not what popSteps answered, so a refused
// step does not set off the second call.
void AgentLinkBack::dismiss() {
  if (!viewModel_) return;
  // The view model's own popSteps(int), or a stand-in's function of QML.
  if (!QMetaObject::invokeMethod(viewModel_.data(), "popSteps", Q_ARG(int, 1)))
    QMetaObject::invokeMethod(viewModel_.data(), "popSteps", Q_ARG(QVariant, QVariant(1)));
}

}  // namespace vorla::app
