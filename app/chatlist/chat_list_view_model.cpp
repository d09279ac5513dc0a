/*
 * Holds a copy of the shared chat list state for QML and passes the user's actions on to the
 * shared view model or the root coordinator. State comes in through observe(), whose callback
 * hands each delivery to assign(), which updates the copy and the row model before it signals the
 * change. The actions leave that copy alone, so their effect shows here only once a later state is
 * delivered. ChatListObservation ties one such observation to a view's active flag and view model.
 */
#include "app/chatlist/chat_list_view_model.hpp"

#include <utility>

#include "app/chatlist/chat_renames_saving.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

namespace {

using Rows = platform::IdListModel<model::ChatListItem>;

// Rows are keyed by chat id. The three extra roles are computed from the record by its own
// methods, so they follow whatever record the row holds.
std::unique_ptr<Rows> chatRowModel() {
  return std::make_unique<Rows>(
      [](const model::ChatListItem& chat) { return chat.id; },
      std::vector<Rows::DerivedRole>{
          {"isPinned", [](const model::ChatListItem& c) { return QVariant(c.isPinned()); }},
          {"isUntitled", [](const model::ChatListItem& c) { return QVariant(c.isUntitled()); }},
          {"isAgentConversation", [](const model::ChatListItem& c) { return QVariant(c.isAgentConversation()); }},
      });
}

// An absent text becomes an invalid QVariant, which stays distinct from a present but empty
// string.
QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

}  // namespace

ChatListViewModel::ChatListViewModel(QObject* parent)
    : ChatListViewModel(di::Inject().chatListSharedViewModel(), di::Inject().rootCoordinator(), parent) {}

// sharedViewModel must not be null, as its state is read during construction. That read goes
// through shared_, since the parameter has been moved from by then, so shared_ must stay declared
// before uiState_. root_ may be null.
ChatListViewModel::ChatListViewModel(std::shared_ptr<sharedviewmodel::ChatListSharedViewModel> sharedViewModel,
                                     std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator, QObject* parent)
    : ViewModel(parent),
      shared_(std::move(sharedViewModel)),
      root_(std::move(rootCoordinator)),
      uiState_(shared_->uiState().value()),
      chats_(chatRowModel()) {
  // The model has both a QObject parent and a unique_ptr. The unique_ptr deletes it first, while
  // the members are destroyed, and a deleted child leaves its parent's list, so it is freed once.
  chats_->setParent(this);
  chats_->apply(uiState_.chats);
}

ChatListViewModel::~ChatListViewModel() {
  // Once the flag is released, lock() fails in the callbacks made by observe(), so a delivery that
  // still arrives is dropped.
  alive_.reset();
  end();
}

SharedStateObservation ChatListViewModel::observe() {
  // The callback carries its own weak copy and tests it before using `this`; reading alive_
  // through `this` would already touch an object that may be gone.
  std::weak_ptr<bool> alive = alive_;
  return sharedStateStream<sharedviewmodel::ChatListUiState>(
      shared_->uiState(), [this, alive](const sharedviewmodel::ChatListUiState& state) {
        if (alive.lock()) assign(state);
      });
}

void ChatListViewModel::assign(const sharedviewmodel::ChatListUiState& state) {
  uiState_ = state;
  // A rename just stored shows its name until the list does.
  auto& renames = ChatRenamesSaving::shared();
  // Reports each listed chat's current name to the renames being tracked. With none tracked the
  // loop is skipped, which spares converting every id and name on each delivery.
  if (!renames.names().isEmpty()) {
    for (const auto& chat : uiState_.chats) {
      renames.listed(QString::fromStdString(chat.id), QString::fromStdString(chat.name));
    }
  }
  // A state that kept its page (a flag, the search, the selection changed) leaves the rows
  // alone; a new page's rows that are the very same as before are passed over by identity.
  chats_->apply(uiState_.chats);
  // Signalled last, so a handler that reads the properties or the rows finds both at the same
  // state.
  Q_EMIT uiStateChanged();
}

QString ChatListViewModel::searchQuery() const { return QString::fromStdString(uiState_.searchQuery); }

QVariantList ChatListViewModel::searchResults() const { return platform::toQml(uiState_.searchResults).toList(); }

QVariant ChatListViewModel::selectedConversationId() const { return optionalText(uiState_.selectedConversationId); }

QStringList ChatListViewModel::titleGeneratingConversationIds() const {
  QStringList ids;
  for (const auto& id : uiState_.titleGeneratingConversationIds) ids.append(QString::fromStdString(id));
  return ids;
}

// A linear search of the chats in the current state. The pointer leads into uiState_.chats and
// holds only until the next assign(), so use it at once and don't store it.
const model::ChatListItem* ChatListViewModel::chatWithId(const QString& conversationId) const {
  const std::string id = conversationId.toStdString();
  for (const auto& chat : uiState_.chats) {
    if (chat.id == id) return &chat;
  }
  return nullptr;
}

QVariant ChatListViewModel::noteLabel(const QString& conversationId) const {
  // Only the label map decides here; unlike the agent lookups below, the chat need not be among
  // uiState_.chats.
  auto found = uiState_.noteLabels.find(conversationId.toStdString());
  return found == uiState_.noteLabels.end() ? QVariant() : QVariant(QString::fromStdString(found->second));
}

QVariant ChatListViewModel::agentName(const QString& conversationId) const {
  const auto* chat = chatWithId(conversationId);
  return chat ? optionalText(uiState_.agentName(*chat)) : QVariant();
}

QString ChatListViewModel::agentIcon(const QString& conversationId) const {
  const auto* chat = chatWithId(conversationId);
  // An unknown id is answered with the icon of a default-constructed chat, so the caller gets a
  // string in either case.
  return QString::fromStdString(chat ? uiState_.agentIcon(*chat) : uiState_.agentIcon(model::ChatListItem{}));
}

void ChatListViewModel::selectConversation(const QString& conversationId) {
  fromQml([&] { shared_->selectConversation(conversationId.toStdString()); });
}

void ChatListViewModel::openSearchResult(int index) {
  fromQml([&] {
    // The index counts into the results of the state last assigned. With three results, 0 to 2
    // open one, while -1 and 3 do nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= uiState_.searchResults.size()) return;
    shared_->openSearchResult(uiState_.searchResults[static_cast<std::size_t>(index)]);
  });
}

void ChatListViewModel::beginSearch() {
  fromQml([&] { shared_->beginSearch(); });
}

void ChatListViewModel::updateSearchQuery(const QString& query) {
  fromQml([&] { shared_->updateSearchQuery(query.toStdString()); });
}

void ChatListViewModel::endSearch() {
  fromQml([&] { shared_->endSearch(); });
}

void ChatListViewModel::renameConversation(const QString& conversationId, const QString& name) {
  fromQml([&] { shared_->renameConversation(conversationId.toStdString(), name.toStdString()); });
}

// Not invokable from QML, which reaches only the overload without a callback; `done` is moved on
// to the shared view model.
void ChatListViewModel::renameConversation(const QString& conversationId, const QString& name,
                                           std::function<void(bool stored)> done) {
  fromQml([&] { shared_->renameConversation(conversationId.toStdString(), name.toStdString(), std::move(done)); });
}

void ChatListViewModel::deleteConversation(const QString& conversationId) {
  fromQml([&] { shared_->deleteConversation(conversationId.toStdString()); });
}

void ChatListViewModel::setConversationPinned(const QString& conversationId, bool pinned) {
  fromQml([&] { shared_->setConversationPinned(conversationId.toStdString(), pinned); });
}

void ChatListViewModel::regenerateTitle(const QString& conversationId) {
  fromQml([&] { shared_->regenerateTitle(conversationId.toStdString()); });
}

void ChatListViewModel::refresh() {
  fromQml([&] { shared_->refresh(); });
}

void ChatListViewModel::loadMoreChats() {
  fromQml([&] { shared_->loadMoreChats(); });
}

// Without a root coordinator this does nothing, and the same goes for the three navigation calls
// that follow.
void ChatListViewModel::openSettings() {
  fromQml([&] {
    if (root_) root_->toSettingsFlow();
  });
}

void ChatListViewModel::openConnectors() {
  fromQml([&] {
    if (root_) root_->toConnectorsFlow();
  });
}

void ChatListViewModel::openAgents() {
  fromQml([&] {
    if (root_) root_->toAgentsFlow();
  });
}

void ChatListViewModel::toMain() {
  fromQml([&] {
    if (root_) root_->toMain(std::nullopt);
  });
}

// Looks up the notes view model through the injector at each call, so it does not depend on the
// objects given to the constructor.
void ChatListViewModel::showFeed() {
  fromQml([&] { di::Inject().notesSharedViewModel()->showFeed(); });
}

ChatListObservation::~ChatListObservation() { observation_.cancel(); }

void ChatListObservation::setViewModel(ChatListViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  // Without this, the destruction of the former view model would still cancel the observation of
  // the new one.
  if (viewModel_) disconnect(viewModel_, nullptr, this, nullptr);
  viewModel_ = viewModel;
  // The QPointer clears itself when the view model dies, but the observation handle does not, so
  // it is cancelled explicitly.
  if (viewModel_) connect(viewModel_, &QObject::destroyed, this, [this] { observation_.cancel(); });
  restart();
  Q_EMIT viewModelChanged();
}

void ChatListObservation::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  restart();
  Q_EMIT activeChanged();
}

// Cancelling first keeps each object to one observation at a time. The new handle has to be
// stored, because dropping it would end the observation.
void ChatListObservation::restart() {
  observation_.cancel();
  if (active_ && viewModel_) observation_ = viewModel_->observe();
}

}  // namespace vorla::app
