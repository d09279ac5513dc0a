/*
 * Turns each chat state into what the composer bar's QML shows and sends the user's typing, button
 * presses and dropped files back to the chat. States arrive through followState() and
 * setViewModel() into apply(), which compares them with kept copies (shown_, fieldText_,
 * charactersOver_), stores the new values and then emits the matching signals. The slot and its
 * blocking card come from updateStrip(), which also runs when one of the watched side view models
 * changes; these are either given from outside or built on first use. Typing runs the other way,
 * from the field through fieldEdited() to the chat, while fieldText_ holds the field's text for as
 * long as it differs from the shown draft.
 */
#include "app/composer/bar/chat_composer_bar_model.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <boost/describe/enum_to_string.hpp>

#include <QCoreApplication>

#include "app/chat/command_recovery_rules.hpp"
#include "app/chat/shared_reply_review.hpp"
#include "app/composer/chat_input_bar.hpp"
#include "app/composer/drop_targets.hpp"
#include "platform/core/take_changed.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/localized_plural.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/sharedviewmodel/chat/message_length.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"

namespace vorla::app {

using sharedviewmodel::AudienceNotice;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace {

// An absent brand gives an invalid QVariant, not an empty string. The switch has no default, so a
// compiler that checks enum switches can point out a brand added without a name here.
QVariant brandName(const std::optional<inference::ModelBrand>& brand) {
  if (!brand) return {};
  switch (*brand) {
    case inference::ModelBrand::GOOGLE:
      return QStringLiteral("google");
    case inference::ModelBrand::LIQUID_AI:
      return QStringLiteral("liquidAi");
    case inference::ModelBrand::APPLE:
      return QStringLiteral("apple");
    case inference::ModelBrand::DEEPSEEK:
      return QStringLiteral("deepseek");
  }
  return {};
}

// Keeps "not set" apart from "set but empty": an unset optional becomes an invalid QVariant, an
// empty string stays an empty QString.
QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// Runs an entry from QML inside the main-thread guard.
void fromQml(const std::function<void()>& entry) noexcept { platform::runGuarded(entry); }

}  // namespace

// updateStrip() compares these maps to decide whether the card changed, so a blocker field that
// QML shows has to be in here or its change goes unannounced. The closures are left out;
// blockerAction() and blockerSecondaryAction() get them from a freshly built blocker.
QVariantMap composerBlockerValue(const ComposerBlocker& blocker) {
  return {{"icon", QString::fromStdString(blocker.icon)},
          {"tint", QVariantMap{{"light", blocker.tint.light}, {"dark", blocker.tint.dark}}},
          {"title", QString::fromStdString(blocker.title)},
          {"message", QString::fromStdString(blocker.message)},
          {"actionTitle", blocker.showsAction() ? optionalText(blocker.actionTitle) : QVariant()},
          {"secondaryTitle", blocker.showsSecondary() ? optionalText(blocker.secondaryTitle) : QVariant()},
          {"isWorking", blocker.isWorking},
          {"showsProgress", blocker.showsProgress}};
}

namespace {

// Without a recovery the map is empty, so none of the keys exist. An action that has no described
// name gives an empty string.
QVariantMap recoveryValue(const ChatUiState& state) {
  if (!state.rest().commandRecovery) return {};
  return {{"action", QString::fromLatin1(boost::describe::enum_to_string(state.rest().commandRecovery->action, ""))},
          {"text", optionalText(state.rest().commandRecovery->text)},
          {"isRecovering", state.rest().isRecoveringCommand},
          {"failed", state.rest().commandRecoveryFailed},
          {"showsText", chat::commandRecoveryShowsText(state)}};
}

// The view model's signals that change what the bar shows.
std::vector<QMetaObject::Connection> changesOf(FamilyHostPromptViewModel* vm, QObject* to,
                                               const std::function<void()>& changed) {
  // These match what currentBlocker() reads from the prompt: phase, isFixing, fixFailed and
  // isRefreshing. A value read there without its signal listed here would leave the card stale
  // until something else updated the strip.
  return {QObject::connect(vm, &FamilyHostPromptViewModel::phaseChanged, to, changed),
          QObject::connect(vm, &FamilyHostPromptViewModel::isFixingChanged, to, changed),
          QObject::connect(vm, &FamilyHostPromptViewModel::fixFailedChanged, to, changed),
          QObject::connect(vm, &FamilyHostPromptViewModel::isRefreshingChanged, to, changed)};
}
std::vector<QMetaObject::Connection> changesOf(PinPromptViewModel* vm, QObject* to, const std::function<void()>& changed) {
  return {QObject::connect(vm, &PinPromptViewModel::stateChanged, to, changed)};
}
std::vector<QMetaObject::Connection> changesOf(CloudSyncViewModel* vm, QObject* to, const std::function<void()>& changed) {
  return {QObject::connect(vm, &CloudSyncViewModel::uiStateChanged, to, changed)};
}
std::vector<QMetaObject::Connection> changesOf(HeldFamilyAccessViewModel* vm, QObject* to,
                                               const std::function<void()>& changed) {
  return {QObject::connect(vm, &HeldFamilyAccessViewModel::uiStateChanged, to, changed)};
}
std::vector<QMetaObject::Connection> changesOf(JoinInvitationViewModel* vm, QObject* to,
                                               const std::function<void()>& changed) {
  return {QObject::connect(vm, &JoinInvitationViewModel::uiStateChanged, to, changed)};
}
// The model card feeds neither slot nor blocker, so there is nothing to listen to. The overload
// still has to exist, because source() instantiates watch() for this type too.
std::vector<QMetaObject::Connection> changesOf(ModelCardViewModel*, QObject*, const std::function<void()>&) { return {}; }

}  // namespace

QVariantList composerModelOptions(const std::vector<sharedviewmodel::ChatModelOption>& options) {
  QVariantList list;
  for (const auto& option : options) {
    list.append(QVariantMap{{"id", QString::fromStdString(option.id)},
                            {"label", QString::fromStdString(option.label)},
                            {"isActive", option.isActive},
                            {"effortLabel", optionalText(option.effortLabel)},
                            {"brand", brandName(option.brand)}});
  }
  return list;
}

// Covers the reasons that come from the rest of the state, not the draft's length. apply() adds
// the length check, so that typing past the limit can flip the send gate without running this
// again.
bool composerSendDisabled(const ChatUiState& state) {
  return state.rest().isModelLoading || state.rest().isCompacting || state.rest().sharedReview.has_value() ||
         state.rest().isLoadingInitialHistory || state.rest().historyLoadFailed || state.rest().isShowingKeptHistory ||
         state.rest().commandRecovery.has_value() || state.rest().isMovingToFamily;
}

// The first match wins: a shared conversation with a focused note still says "Chat with Vorla
// together", and a focused note hides the idle placeholder set from outside.
QString composerPlaceholder(const ChatUiState& state, const QString& idlePlaceholder) {
  if (state.rest().isSharedConversation) return QStringLiteral("Chat with Vorla together");
  if (state.rest().focusedNote) return QStringLiteral("Ask about this note");
  if (!idlePlaceholder.isEmpty()) return idlePlaceholder;
  return QStringLiteral("Chat with Vorla");
}

// Takes the excess, not the message's length: a draft 3 characters over the limit gives "Shorten
// it by 3 characters.", one character over gives the singular form.
QString composerTooLongText(long long characters) {
  return platform::localizedPlural(
      "This message is too long to send. Shorten it by ^[%lld character](inflect: true).", characters,
      {.one = QStringLiteral("This message is too long to send. Shorten it by %lld character."),
       .other = QStringLiteral("This message is too long to send. Shorten it by %lld characters.")});
}

// The review is hidden while it is being shared and while a command recovery exists, so a change
// in either has to refresh this value; takeRest() counts the recovery's coming and going as a
// review change for that reason.
QVariantMap composerReviewValue(const ChatUiState& state) {
  const bool shows = state.rest().sharedReview && !state.rest().sharedReview->sharing && !state.rest().commandRecovery;
  return {
      {"shows", shows},
      {"review", shows ? QVariant(chat::sharedReplyReviewValue(*state.rest().sharedReview)) : QVariant()},
      {"isSubmitting", state.rest().isReviewSubmitting},
      {"error", optionalText(state.rest().reviewError)},
  };
}

// Fills review_ up front, so that its "shows" key can be read before a state has been applied.
ChatComposerBarModel::ChatComposerBarModel(QObject* parent) : QObject(parent) {
  review_ = composerReviewValue(state());
}

// A view model given from outside wins. Otherwise the first call builds one, owned by the bar as
// its QObject parent, and later calls return the same one. The result can be null, so callers
// check it.
template <class T>
T* ChatComposerBarModel::source(Source<T>& source) {
  if (source.given) return source.given;
  // The flag is set before construction, so there is one attempt only: after a failure own stays
  // null and later calls return null without asking the container again.
  if (!std::exchange(source.made, true)) {
    platform::runGuarded([&] {
      try {
        source.own = new T(this);
      } catch (const platform::NoDefinitionError&) {
        // The process has no such shared view model (a surface shown without the shared core):
        // the bar goes without this one.
      }
    });
    watch(source);
  }
  return source.own;
}

// Giving null takes the outside view model away and falls back to the bar's own. The connections
// are moved first, then the strip is recomputed, since the new source may already be in another
// state than the old one.
template <class T>
void ChatComposerBarModel::give(Source<T>& source, T* viewModel) {
  if (source.given == viewModel) return;
  source.given = viewModel;
  watch(source);
  Q_EMIT sourcesChanged();
  updateStrip();
}

// Listens to the view model in use, the given one before the bar's own. Old connections are cut
// first; otherwise a replaced view model would go on updating the strip, and repeated calls would
// stack up handlers.
template <class T>
void ChatComposerBarModel::watch(Source<T>& source) {
  for (const auto& connection : source.changed) disconnect(connection);
  source.changed.clear();
  T* current = source.given ? source.given.data() : source.own;
  if (!current) return;
  source.changed = changesOf(current, this, [this] { updateStrip(); });
  // The host prompt's phase also decides whether the held family access is worth refreshing. This
  // handler is connected after the strip's, and Qt runs handlers in the order of connection, so
  // the strip shows the new phase before the refresh begins.
  if constexpr (std::is_same_v<T, FamilyHostPromptViewModel>) {
    source.changed.push_back(
        connect(current, &FamilyHostPromptViewModel::phaseChanged, this, [this] { fromQml([&] { refreshHeldFamily(); }); }));
  }
}

FamilyHostPromptViewModel* ChatComposerBarModel::hostPrompt() { return source(hostPrompt_); }
void ChatComposerBarModel::setHostPrompt(FamilyHostPromptViewModel* prompt) {
  give(hostPrompt_, prompt);
  // Runs in addition to give(), because a new prompt may already be in the held phase and would
  // then send no phaseChanged to start the refresh.
  refreshHeldFamily();
}
PinPromptViewModel* ChatComposerBarModel::pinPrompt() { return source(pinPrompt_); }
void ChatComposerBarModel::setPinPrompt(PinPromptViewModel* prompt) { give(pinPrompt_, prompt); }
CloudSyncViewModel* ChatComposerBarModel::cloudSync() { return source(cloudSync_); }
void ChatComposerBarModel::setCloudSync(CloudSyncViewModel* cloudSync) { give(cloudSync_, cloudSync); }
HeldFamilyAccessViewModel* ChatComposerBarModel::heldFamily() { return source(heldFamily_); }
void ChatComposerBarModel::setHeldFamily(HeldFamilyAccessViewModel* heldFamily) { give(heldFamily_, heldFamily); }
JoinInvitationViewModel* ChatComposerBarModel::joinInvitation() { return source(joinInvitation_); }
void ChatComposerBarModel::setJoinInvitation(JoinInvitationViewModel* joinInvitation) {
  give(joinInvitation_, joinInvitation);
}
ModelCardViewModel* ChatComposerBarModel::modelCard() { return source(modelCard_); }

// Gathers the inputs of both possible cards, lets composerSlot() pick the slot, writes it to *slot
// and returns the card for that slot, or nothing for a slot without one. Calling it can build the
// side view models, through source(). The button closures hold QPointers, so one that outlives its
// view model or the bar does nothing.
std::optional<ComposerBlocker> ChatComposerBarModel::currentBlocker(ComposerSlot* slot) {
  const QPointer<ChatComposerBarModel> self(this);
  std::optional<ComposerBlocker> cloud;
  if (auto* access = cloudSync()) {
    const QPointer<CloudSyncViewModel> weak(access);
    cloud = cloudSyncBlocker(access->uiState(), [weak] {
      if (weak && weak->sharedViewModel()) weak->sharedViewModel()->performPrimaryAction();
    });
  }
  FamilyBlockerInputs inputs;
  FamilyBlockerActions actions;
  if (auto* prompt = hostPrompt()) {
    inputs.phase = prompt->phase();
    inputs.isFixing = prompt->isFixing();
    inputs.fixFailed = prompt->fixFailed();
    inputs.isRefreshing = prompt->isRefreshing();
    const QPointer<FamilyHostPromptViewModel> weak(prompt);
    actions.fix = [weak] {
      if (weak) weak->fix();
    };
    actions.refresh = [weak] {
      if (weak) weak->refreshInBackground(true);
    };
  }
  if (auto* held = heldFamily()) {
    inputs.heldFamily = held->uiState();
    const QPointer<HeldFamilyAccessViewModel> weak(held);
    actions.heldFamily.cancelRequest = [weak] {
      if (weak) weak->cancelRequest();
    };
    actions.heldFamily.askAgain = [weak] {
      if (weak) weak->askAgain();
    };
  }
  // Leaving is not done from the card: its button only raises the confirmation flag, and
  // leaveFamily() does the leaving.
  actions.heldFamily.confirmLeaving = [self] {
    if (self) self->setConfirmsLeavingFamily(true);
  };
  if (auto* join = joinInvitation()) {
    inputs.join = join->uiState();
    const QPointer<JoinInvitationViewModel> weak(join);
    actions.checkAgain = [weak] {
      if (weak && weak->shared()) weak->shared()->checkAgain();
    };
  }
  if (auto* pin = pinPrompt()) inputs.pin = pin->state();
  // The coordinator and the pin host are looked up when the button is pressed, not while the card
  // is built, so building a card needs neither of them in the container.
  actions.openFamilyHost = [] { di::Inject().rootCoordinator()->toFamilyHost(); };
  actions.setPinFromChat = [] { di::Inject().settingsPinHost()->setPinFromChat(); };
  std::optional<ComposerBlocker> family = familyBlocker(inputs, actions);

  *slot = composerSlot(state(), cloud.has_value(), family.has_value());
  switch (*slot) {
    case ComposerSlot::AGENT: {
      // Dereferenced without a check: this relies on composerSlot() choosing AGENT only when
      // agentConversation is set.
      const auto& agent = *state().rest().agentConversation;
      return agentConversationBlocker(agent.agentName, agent.iconName, AppAssets::shared().color("accent"), [self] {
        if (!self) return;
        if (auto c = self->chat()) c->openAgents();
      });
    }
    case ComposerSlot::CLOUD_SYNC:
      return cloud;
    case ComposerSlot::FAMILY:
      return family;
    default:
      return std::nullopt;
  }
}

// Recomputes slot, card, recovery and progress together and emits one stripChanged() if any of
// them differs. It can be called freely: with nothing changed it ends without a signal.
void ChatComposerBarModel::updateStrip() {
  ComposerSlot slot = ComposerSlot::INPUT_BAR;
  const auto blocker = currentBlocker(&slot);
  QVariantMap blockerMap = blocker ? composerBlockerValue(*blocker) : QVariantMap();
  // Filled for the RECOVERY slot alone. While another slot is showing, changes in the recovery
  // leave this map empty and so cause no notice.
  QVariantMap recoveryMap = slot == ComposerSlot::RECOVERY ? recoveryValue(state()) : QVariantMap();
  const bool progress = composerShowsProgress(state());
  if (slot == slot_ && blockerMap == blocker_ && recoveryMap == recovery_ && progress == showsProgress_) return;
  slot_ = slot;
  blocker_ = std::move(blockerMap);
  recovery_ = std::move(recoveryMap);
  showsProgress_ = progress;
  Q_EMIT stripChanged();
}

// Builds the alert's message and buttons from the current notice. When the notice goes, the alert
// map empties but presentedNotice_ keeps the last one, so audienceTitle() still has its title
// while the alert closes.
void ChatComposerBarModel::updateAudience() {
  const auto presented = state().rest().audienceNotice ? state().rest().audienceNotice : presentedNotice_;
  QVariantMap alert;
  if (state().rest().audienceNotice) {
    // In the notice's order: "Cancel" leads a single confirmation and follows several.
    QVariantList buttons;
    for (const auto& button : audienceButtons(*state().rest().audienceNotice, state().rest().movableNotes)) {
      buttons.append(QVariantMap{{"title", button.title}, {"role", button.isCancel ? "cancel" : ""}});
    }
    alert = {{"message", audienceMessage(*state().rest().audienceNotice, state().rest().movableNotes)},
             {"buttons", buttons}};
  }
  if (alert == audienceAlert_ && presented == presentedNotice_) return;
  presentedNotice_ = presented;
  audienceAlert_ = std::move(alert);
  Q_EMIT audienceChanged();
}

QString ChatComposerBarModel::audienceTitle() const {
  return presentedNotice_ ? app::audienceTitle(*presentedNotice_) : QString();
}

// Unlike the title, this follows the current state: it is invalid as soon as the notice is gone.
QVariant ChatComposerBarModel::audienceNotice() const {
  if (!state().rest().audienceNotice) return {};
  return QString::fromLatin1(boost::describe::enum_to_string(*state().rest().audienceNotice, ""));
}

void ChatComposerBarModel::setConfirmsLeavingFamily(bool shows) {
  if (confirmsLeavingFamily_ == shows) return;
  confirmsLeavingFamily_ = shows;
  Q_EMIT confirmsLeavingFamilyChanged();
}

// Asks for fresh access data only while the host prompt says the family is held. In other phases
// it returns before heldFamily(), and so does not build that view model either.
void ChatComposerBarModel::refreshHeldFamily() {
  auto* prompt = hostPrompt();
  if (!prompt || prompt->phase() != family::RunnerSettingsPhase::FAMILY_HELD) return;
  if (auto* held = heldFamily()) held->refresh();
}

// Refreshes what can have changed while the bar was out of sight. The prompt's refresh is passed
// false here, whereas the card's own refresh button passes true.
void ChatComposerBarModel::appeared() {
  fromQml([&] {
    if (auto* pin = pinPrompt(); pin && pin->shared()) pin->shared()->refreshPinStatus();
    if (auto* prompt = hostPrompt()) prompt->refreshInBackground(false);
    refreshHeldFamily();
  });
}

void ChatComposerBarModel::becameActive() { appeared(); }

void ChatComposerBarModel::receiveDrops(QObject* target) {
  auto* drop = qobject_cast<MacAttachmentDropTarget*>(target);
  if (drop == nullptr) return;
  // The intake job delivers off the main thread: the files go over to it.
  drop->setPerform([self = QPointer<ChatComposerBarModel>(this)](const std::vector<std::filesystem::path>& paths) {
    // The outer handler may run on another thread, so the bar is looked at only inside this call,
    // which runs on the application object's thread. The paths are captured by value because the
    // reference handed in need not last until then.
    QMetaObject::invokeMethod(qApp, [self, paths] {
      if (!self) return;
      // A QML receiver takes precedence: the files are then only announced by filesDropped(), and
      // attaching them is left to it. Without one they go straight to the view model.
      if (self->hasDropReceiver_) {
        QList<QUrl> urls;
        for (const auto& path : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        Q_EMIT self->filesDropped(urls);
      } else if (self->viewModel_) {
        self->viewModel_->attachFilePaths(paths);
      }
    });
  });
}

void ChatComposerBarModel::selectCapability(const QString& id) {
  fromQml([&] {
    if (auto c = chat()) c->selectCapability(id.toStdString());
  });
}

void ChatComposerBarModel::chooseAudience(bool family) {
  fromQml([&] {
    if (auto c = chat()) c->chooseAudience(family);
  });
}

void ChatComposerBarModel::recoverCommand() {
  fromQml([&] {
    auto c = chat();
    // Passes the recovery of the state shown now. If it went away between the drawing of the
    // button and the press, nothing is sent.
    if (c && state().rest().commandRecovery) c->recoverCommand(*state().rest().commandRecovery);
  });
}

// Builds the card anew instead of keeping the closure of the one on screen, so the press acts on
// the present state. If the card has gone in the meantime, the press does nothing.
void ChatComposerBarModel::blockerAction() {
  fromQml([&] {
    ComposerSlot slot = ComposerSlot::INPUT_BAR;
    // A working card's button shows its loading state: it takes no second press.
    if (auto blocker = currentBlocker(&slot); blocker && blocker->showsAction() && !blocker->isWorking) {
      blocker->action();
    }
  });
}

void ChatComposerBarModel::blockerSecondaryAction() {
  fromQml([&] {
    ComposerSlot slot = ComposerSlot::INPUT_BAR;
    // Unlike the main button, the secondary one is still accepted while the card is working.
    if (auto blocker = currentBlocker(&slot); blocker && blocker->showsSecondary()) blocker->secondaryAction();
  });
}

// The index counts into the same list that updateAudience() built the alert from, made again from
// the current notice, so position and call agree. With two buttons, index 2 or -1 is ignored, as
// is any press after the notice has gone.
void ChatComposerBarModel::pressAudienceButton(int index) {
  fromQml([&] {
    auto c = chat();
    if (!c || !state().rest().audienceNotice) return;
    const auto buttons = audienceButtons(*state().rest().audienceNotice, state().rest().movableNotes);
    if (index < 0 || index >= static_cast<int>(buttons.size())) return;
    switch (buttons[static_cast<std::size_t>(index)].call) {
      case AudienceCall::CONFIRM_WITH_NOTES:
        c->confirmMoveToFamily(true);
        break;
      case AudienceCall::CONFIRM_WITHOUT_NOTES:
        c->confirmMoveToFamily(false);
        break;
      case AudienceCall::DISMISS:
        // The alert's closing dismisses the notice.
        break;
    }
  });
}

void ChatComposerBarModel::dismissAudienceNotice() {
  fromQml([&] {
    if (auto c = chat()) c->dismissAudienceNotice();
  });
}

void ChatComposerBarModel::leaveFamily() {
  fromQml([&] {
    if (auto* held = heldFamily()) held->leaveFamily();
  });
}

// Signals are cut here, while the members still exist: the handlers read them, and a view model
// outside the bar can outlive it. The bar also gives back its place in the count of shown input
// bars. The model card has no connections to cut.
ChatComposerBarModel::~ChatComposerBarModel() {
  if (inputBarShown_) count(-1);
  for (auto* changed : {&hostPrompt_.changed, &pinPrompt_.changed, &cloudSync_.changed, &heldFamily_.changed,
                        &joinInvitation_.changed}) {
    for (const auto& connection : *changed) disconnect(connection);
  }
  if (viewModel_) viewModel_->removeStateFollower(this);
  for (const auto& connection : fieldConnections_) disconnect(connection);
}

// Moves the bar to another view model, or to none. The order matters: the old one loses its count
// and its follower before the pointer changes, and the new one is counted after its state has been
// applied. With null nothing is applied, so the values shown last stay.
void ChatComposerBarModel::setViewModel(chat::ChatViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  if (inputBarShown_) count(-1);
  if (viewModel_) viewModel_->removeStateFollower(this);
  // What the field shows is compared with the next view model's draft.
  if (!fieldText_) fieldText_ = state().inputText;
  // Has to be taken before the pointer changes, since the old view model's state cannot be reached
  // through it afterwards.
  if (viewModel_) detached_ = viewModel_->sharedUiState();
  viewModel_ = viewModel;
  if (viewModel_) {
    viewModel_->addStateFollower(this);
    // ALWAYS lets the new draft replace the field's text without asking whether it is the chat's
    // latest. If both texts are equal, nothing is replaced and the field is left alone.
    apply(Replacement::ALWAYS);
  }
  if (inputBarShown_) count(1);
  Q_EMIT viewModelChanged();
}

void ChatComposerBarModel::setIdlePlaceholder(const QString& text) {
  if (idlePlaceholder_ == text) return;
  idlePlaceholder_ = text;
  Q_EMIT composerChanged();
}

// May be set before there is a view model: count(1) then finds none and does nothing, and
// setViewModel() counts the bar once one arrives.
void ChatComposerBarModel::setInputBarShown(bool shown) {
  if (inputBarShown_ == shown) return;
  inputBarShown_ = shown;
  count(shown ? 1 : -1);
  Q_EMIT inputBarShownChanged();
}

void ChatComposerBarModel::count(int delta) {
  // The bar leaves the count of the view model it joined, also after a change of view model.
  if (delta > 0) counted_ = viewModel_;
  if (counted_) counted_->setMacShownInputBars(counted_->macShownInputBars() + delta);
  if (delta < 0) counted_ = nullptr;
}

// Null without a view model, or when the view model has no shared one. Callers keep the returned
// pointer in a local, which holds the shared view model alive through their call.
std::shared_ptr<ChatSharedViewModel> ChatComposerBarModel::chat() const {
  return viewModel_ ? viewModel_->sharedViewModel() : nullptr;
}

// Compares the state with the copies in shown_, updates them and reports which groups changed.
// Plain | is used between the take() calls because || would stop at the first change, leave the
// later copies stale and report them as changed at the next state.
ChatComposerBarModel::RestChanges ChatComposerBarModel::takeRest(const ChatUiState& state) {
  using platform::takeChanged;
  const auto take = [](auto& kept, const auto& next) { return takeChanged(kept, next); };
  Shown& shown = shown_;
  RestChanges changed;
  changed.options = take(shown.modelOptions, state.rest().modelOptions);
  changed.attachments = take(shown.pendingAttachments, state.rest().pendingAttachments);
  // Only stored, not reported: apply() combines it with the length check and compares the result,
  // so a gate held shut for two reasons gives no notice when one of them goes.
  shown.restSendDisabled = composerSendDisabled(state);
  // Every take() runs: each keeps its part of `shown` current.
  changed.composer = (static_cast<int>(take(shown.isResponding, state.rest().isResponding)) |
                      take(shown.isReplyToOtherMember, state.rest().isReplyToOtherMember) |
                      take(shown.sendFailure, state.rest().sendFailure) |
                      take(shown.isSharedConversation, state.rest().isSharedConversation) |
                      take(shown.hasFocusedNote, state.rest().focusedNote.has_value()) |
                      take(shown.showsAudience, state.showsAudience()) |
                      take(shown.canChooseAudience, state.canChooseAudience())) != 0;
  changed.chain = take(shown.secureChain, state.rest().secureChain);
  // What the slot, the cards and the progress row read.
  const bool reviewShownBefore = shown.sharedReview.has_value();
  // Both old values must be read before the next take() overwrites the kept review. Afterwards the
  // comparison would be of the new state with itself.
  const bool sharingBefore = reviewShownBefore && shown.sharedReview->sharing;
  const bool reviewChangedNow = take(shown.sharedReview, state.rest().sharedReview);
  // Of the review, the strip depends on whether there is one and whether it is being shared, so a
  // change in its other contents refreshes the review value but not the slot.
  changed.strip =
      (static_cast<int>(take(shown.agentConversation, state.rest().agentConversation)) |
           take(shown.isModelMissing, state.rest().isModelMissing) |
           take(shown.isRecoveringCommand, state.rest().isRecoveringCommand) |
           take(shown.commandRecoveryFailed, state.rest().commandRecoveryFailed) |
           take(shown.showsProgress, composerShowsProgress(state)) |
           take(shown.recoveryShowsText, state.rest().commandRecovery && chat::commandRecoveryShowsText(state)) |
           (reviewShownBefore != state.rest().sharedReview.has_value()) ||
       (state.rest().sharedReview && reviewShownBefore && sharingBefore != state.rest().sharedReview->sharing)) != 0;
  // Read before the take() below replaces the kept recovery, for the same reason as with the
  // review.
  const bool recoveryPresence = shown.commandRecovery.has_value() != state.rest().commandRecovery.has_value();
  changed.recovery = take(shown.commandRecovery, state.rest().commandRecovery);
  changed.audience = (static_cast<int>(take(shown.audienceNotice, state.rest().audienceNotice)) |
                      take(shown.movableNotes, state.rest().movableNotes)) != 0;
  changed.review =
      (static_cast<int>(reviewChangedNow) | take(shown.isReviewSubmitting, state.rest().isReviewSubmitting) |
       take(shown.reviewError, state.rest().reviewError) | recoveryPresence) != 0;
  return changed;
}

// Brings the bar to the state given, in three steps: decide what changed and whether the draft may
// overwrite the field, store the new values, then emit. Example: the user has typed "abc" and the
// state for "ab" arrives late. It differs from the field and is not the chat's current draft, so
// the field keeps "abc"; when the state for "abc" arrives, the texts agree and fieldText_ is
// cleared.
void ChatComposerBarModel::apply(Replacement replacement, const chat::ChatViewModel::Changes& changes) {
  using platform::takeChanged;
  const auto take = [](auto& kept, const auto& next) { return takeChanged(kept, next); };
  const ChatUiState& state = this->state();
  Shown& shown = shown_;
  // On the first run everything counts as changed, whatever the changes say, because nothing has
  // been stored or announced yet.
  const bool first = !appliedOnce_;
  appliedOnce_ = true;
  // The draft's part, at every state. Whether the draft is the chat's current one is asked only
  // for a draft that differs from the field's (reading the chat's current state copies it).
  const auto isCurrent = [&] {
    // Without a shared view model there is no newer draft to compare with, so the state counts as
    // current.
    if (!viewModel_ || !viewModel_->sharedViewModel()) return true;
    return viewModel_->sharedViewModel()->uiState().value().inputText == state.inputText;
  };
  // The draft's fields, as the view model found them changed: the bar keeps no copy of them.
  const bool newText = changes.text || first;
  // A field that shows the draft shown before differs from a new one; one with an edit of its
  // own is compared, until the edit's echo arrives.
  const bool differs = fieldText_ ? state.inputText != *fieldText_ : newText;
  // The field's edit has come back as the shown draft, so no separate copy is needed. From here an
  // unset fieldText_ again means that the field shows the draft.
  if (!differs) fieldText_.reset();
  // The order of the tests matters for cost: isCurrent() copies the chat's whole state, so it runs
  // only for a draft that differs and is not replaced anyway.
  const bool replaces = differs && (replacement == Replacement::ALWAYS || isCurrent());
  const bool mentions = changes.mentions || first;
  const bool suggestions = changes.suggestions || first;
  const bool cursor = changes.cursor || first;
  const bool input = (static_cast<int>(replaces) | newText | cursor) != 0;
  // The caret of a draft the field does not show (an older state's, the field keeping its own
  // text) is no place in the field's text: it moves nothing.
  const bool cursorMoved = cursor && (!differs || replaces) && (!field_ || field_->caret() != state.inputCursor);
  // Measured once per new draft: nothing for one within the limit, one pass for one over it.
  bool tooLong = false;
  if (newText) {
    const std::size_t over = sharedviewmodel::charactersOverMessageLimit(state.inputText);
    // tooLong says that the excess changed, not that there is one. Going from 3 over to 0 makes it
    // true, which clears the text and announces that.
    tooLong = std::exchange(charactersOver_, over) != over;
    if (tooLong) tooLongText_ = over > 0 ? composerTooLongText(static_cast<long long>(over)) : QString();
  }
  // The rest only when the chat screen's view model found it changed since the state this bar
  // showed last: a keystroke changes none of it, and reads none of it again.
  const RestChanges rest = changes.rest || first ? takeRest(state) : RestChanges{};
  // Uses the gate value kept from the last takeRest(), so a keystroke that crosses the length
  // limit changes sendDisabled although the rest of the state was not read.
  const bool composer =
      (static_cast<int>(rest.composer) | take(shown.sendDisabled, shown.restSendDisabled || charactersOver_ > 0)) != 0;
  if (replaces) {
    fieldText_.reset();
    // The number goes to the field along with the text and marks it as a replacement, so it has to
    // be raised before replaceFieldText() runs.
    ++inputReplacement_;
  } else if (differs && !fieldText_ && field_) {
    // A draft the field does not take (an older state's): the field keeps showing its text,
    // which from now on is no longer the shown draft, so it is kept, to be the base of the next
    // edit and compared with the next state's.
    const QByteArray shownUtf8 = fieldQText_.toUtf8();
    fieldText_.emplace(shownUtf8.constData(), static_cast<std::size_t>(shownUtf8.size()));
  }
  if (newText) {
    // ASCII typed at the end of a draft converted already is appended to it; else converted anew.
    if (inputText_ && !first && changes.textAppendedAt != std::string::npos &&
        static_cast<std::size_t>(inputText_->size()) == changes.textAppendedAt) {
      // With "hel" converted and "hello" in the state, textAppendedAt is 3 and "lo" is appended.
      // The offset counts UTF-8 bytes and the QString's size UTF-16 units: after "é" these are 2
      // and 1, so they do not match and the draft is converted anew.
      const std::string_view typed = std::string_view(state.inputText).substr(changes.textAppendedAt);
      inputText_->append(QLatin1StringView(typed.data(), static_cast<qsizetype>(typed.size())));
    } else {
      inputText_.reset();
    }
  }
  // Must follow the update of inputText_ above, since the field is written from inputText() and
  // would otherwise get the previous draft.
  if (replaces) replaceFieldText();
  if (rest.options || first) modelOptions_ = composerModelOptions(state.rest().modelOptions);
  if (rest.attachments || first) {
    attachments_.clear();
    for (const auto& attachment : state.rest().pendingAttachments)
      attachments_.append(pendingAttachmentToQml(attachment));
  }
  if (mentions) draftMentions_ = platform::toQml(state.draftMentions).toList();
  if (suggestions) mentionSuggestions_ = platform::toQml(state.mentionSuggestions).toList();
  if (rest.chain) chain_.setChain(state.rest().secureChain);
  // The draft, options, attachments and chain are stored by now, because a listener may read any
  // of them as soon as the first of these signals arrives.
  if (input || first) Q_EMIT inputChanged();
  if (cursorMoved || replaces || first) Q_EMIT inputCursorChanged();
  if (tooLong || first) Q_EMIT tooLongChanged();
  if (rest.attachments || first) Q_EMIT attachmentsChanged();
  if (mentions || suggestions) Q_EMIT mentionsChanged();
  if (rest.options || first) Q_EMIT modelOptionsChanged();
  if (composer || first) Q_EMIT composerChanged();
  if (rest.review || first) {
    QVariantMap value = composerReviewValue(state);
    // When the review stops showing, only "shows" turns false: the last review stays in the map,
    // so whatever is still displaying it does not lose its contents.
    if (!value.value("shows").toBool()) value.insert("review", review_.value("review"));
    if (value != review_) {
      review_ = std::move(value);
      Q_EMIT reviewChanged();
    }
  }
  if (rest.audience || first) updateAudience();
  if (rest.strip || rest.recovery || first) updateStrip();
}

// A state coming this way can be older than what has been typed since, so its draft replaces the
// field's text only if it is still the chat's current one.
void ChatComposerBarModel::followState(const chat::ChatViewModel::Changes& changes) {
  apply(Replacement::WHILE_CURRENT, changes);
}

QVariant ChatComposerBarModel::sendFailure() const { return optionalText(state().rest().sendFailure); }

// Builds the whole list at each call, in the order of the messages, so its cost grows with the
// conversation.
QStringList ChatComposerBarModel::messageIds() const {
  QStringList ids;
  ids.reserve(static_cast<qsizetype>(state().rest().messages.size()));
  for (const auto& message : state().rest().messages) ids.append(QString::fromStdString(message.id));
  return ids;
}

// The text is recorded as the field's own before the chat is told, so a state that comes back with
// the same draft is recognised in apply() and replaces nothing.
void ChatComposerBarModel::setInputText(const QString& text) {
  fromQml([&] {
    fieldQText_ = text;
    fieldText_ = text.toStdString();
    if (auto c = chat()) c->setInputText(*fieldText_);
  });
}

// The remembered caret is used up by the first report, whatever its value. After an edit with
// caret 5, a report of 5 is dropped and a second 5 goes through; a first report of 7 goes through
// as well.
void ChatComposerBarModel::setInputCursor(int position) {
  fromQml([&] {
    // The field reports the caret of an edit again right after the edit, which carried it.
    if (std::exchange(sentCursor_, std::nullopt) == position) return;
    if (auto c = chat()) c->setInputCursor(position);
  });
}

void ChatComposerBarModel::setField(ComposerTextView* field) {
  if (field_ == field) return;
  // The previous field's handlers go first: they read field_, so an edit in the old field would
  // otherwise be reported with the new field's caret or text.
  for (const auto& connection : fieldConnections_) disconnect(connection);
  fieldConnections_.clear();
  field_ = field;
  if (field != nullptr) {
    // An edit announces itself (with its caret) before its textChanged, which then finds the
    // text already reported.
    fieldConnections_.push_back(connect(field, &ComposerTextView::textEdited, this, [this](const QString& text) {
      if (field_) fieldEdited(text, field_->caret());
    }));
    fieldConnections_.push_back(connect(field, &ComposerTextView::textChanged, this, [this] {
      if (field_) fieldEdited(field_->text(), std::nullopt);
    }));
    // A new field shows the draft the bar shows, for good.
    fieldText_.reset();
    fieldQText_ = inputText();
    // fieldQText_ is set just before this, so the textChanged that the write may cause finds the
    // same text in fieldEdited() and is not sent to the chat as typing.
    writeField(state().inputCursor);
  }
  Q_EMIT fieldChanged();
}

// Sends a field edit to the chat as old text, new text and caret, so it can be placed in the draft
// it was made in. Typing the missing letter into "helo" passes "helo", "hello" and 4. A null caret
// means that only the text is known.
void ChatComposerBarModel::fieldEdited(const QString& text, std::optional<int> caret) {
  fromQml([&] {
    if (text == fieldQText_) return;  // the model's own write, or an edit already reported
    fieldQText_ = text;
    const QByteArray utf8 = text.toUtf8();
    // What the field showed before the edit: the text it reported last, else the shown draft.
    const std::string base = fieldText_ ? std::move(*fieldText_) : state().inputText;
    // Recorded before the chat is called, so that a state arriving during that call is compared
    // with the new text, not the old one.
    fieldText_.emplace(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    sentCursor_ = caret;
    // The field never sees an echo of its own text from here (only replacements, each for
    // good): it need not keep what it would take to tell one, which would grow with every key.
    if (field_) field_->resetEdits();
    auto c = chat();
    if (!c) return;
    // Without a caret there is no place for the edit, so the whole text is set as the draft.
    if (!caret) {
      c->setInputText(*fieldText_);
      return;
    }
    // The chat's draft went on without the field (a send's clear, another draft, on their way
    // here): the edit went into that draft, which the field shows from now on. The caret the
    // field reports next is this edit's, in the text it replaces: sentCursor_ drops it.
    if (!c->setInputEdit(base, *fieldText_, *caret)) showDraftOf(*c);
  });
}

// Shows the shared chat's draft at once, ahead of the state that will bring it. fieldText_
// therefore holds it as the field's own text until apply() meets the same draft and clears it.
void ChatComposerBarModel::showDraftOf(const ChatSharedViewModel& chat) {
  const ChatUiState current = chat.uiState().value();
  fieldText_ = current.inputText;
  fieldQText_ = QString::fromStdString(current.inputText);
  ++inputReplacement_;
  if (field_) writeField(current.inputCursor);
  Q_EMIT inputChanged();
}

// Converts on first use and keeps the result. apply() drops or extends it with each new draft, so
// a draft that nobody reads is not converted here.
QString ChatComposerBarModel::inputText() const {
  if (!inputText_) inputText_ = QString::fromStdString(state().inputText);
  return *inputText_;
}

void ChatComposerBarModel::replaceFieldText() {
  // The caret was remembered for an edit in the text now being replaced. If it stayed, the next
  // real caret report with the same number would be swallowed.
  sentCursor_.reset();
  // Without a field the text is not needed here: a field set later takes the draft then.
  if (!field_) {
    fieldQText_.clear();
    return;
  }
  fieldQText_ = inputText();
  writeField(state().inputCursor);
}

// Needs a field, and needs fieldQText_ and inputReplacement_ already set to what should be shown;
// callers see to these.
void ChatComposerBarModel::writeField(int cursor) {
  // The caret goes with the text: the field places it when it takes the text.
  field_->setCursor(cursor);
  field_->setText(fieldQText_);
  field_->setTextReplacement(inputReplacement_);
}

// The id is invalid if there is no view model.
QVariant ChatComposerBarModel::send() {
  QVariant id;
  fromQml([&] {
    if (viewModel_) id = viewModel_->send();
  });
  return id;
}

void ChatComposerBarModel::refuseWhileReplying() {
  fromQml([&] {
    if (viewModel_) viewModel_->refuseWhileReplying();
  });
}

void ChatComposerBarModel::stop() {
  fromQml([&] {
    if (viewModel_) viewModel_->stop();
  });
}

void ChatComposerBarModel::checkSecureChain(bool force) {
  fromQml([&] {
    if (auto c = chat()) c->checkSecureChain(force);
  });
}

QVariant ChatComposerBarModel::secureChainReportUrl() const {
  const auto c = chat();
  if (!c) return {};
  return optionalText(c->secureChainReportUri());
}

void ChatComposerBarModel::dismissSendFailure() {
  fromQml([&] {
    if (auto c = chat()) c->dismissSendFailure();
  });
}

void ChatComposerBarModel::addAttachment(const QVariant& attachment) {
  fromQml([&] {
    // Something from QML that cannot be read as an attachment gives no value here and is dropped
    // without a notice.
    const auto pending = pendingAttachmentFromQml(attachment);
    if (auto c = chat(); c && pending) c->addAttachment(*pending);
  });
}

void ChatComposerBarModel::removeAttachment(const QString& id) {
  fromQml([&] {
    if (auto c = chat()) c->removeAttachment(id.toStdString());
  });
}

// Sends the chosen action together with the review shown now. An action name other than the three
// below, or a review that has gone in the meantime, sends nothing.
void ChatComposerBarModel::reviewSharedReply(const QString& action) {
  fromQml([&] {
    auto c = chat();
    if (!c || !state().rest().sharedReview) return;
    std::optional<vorla::chat::SharedReplyAction> chosen;
    if (action == QLatin1String("accept")) chosen = vorla::chat::SharedReplyAction::ACCEPT;
    if (action == QLatin1String("deny")) chosen = vorla::chat::SharedReplyAction::DENY;
    if (action == QLatin1String("cancel")) chosen = vorla::chat::SharedReplyAction::CANCEL;
    if (chosen) c->reviewSharedReply(*state().rest().sharedReview, *chosen);
  });
}

}  // namespace vorla::app
