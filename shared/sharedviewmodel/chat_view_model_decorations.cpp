// The chat view model's decorations: the thread bar, returned drafts, the focused note, the
// composer's tools and the connectors shown in tool activity. None depends on which
// conversation is shown beyond its id, and none shows an error: a missing note, row or
// connectors repository leaves the field at its default.
#include <utility>
#include <variant>

#include "platform/async/operators.hpp"
#include "platform/async/state_changes.hpp"
#include "shared/agent/composer_capabilities.hpp"
#include "shared/model/agent_tool/connector_displays.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/chat_view_model_follow.hpp"

namespace vorla::sharedviewmodel {

namespace {

using Capabilities = platform::OrderedSet<inference::ModelCapability>;

// The loaded note the chat is about, or none.
std::optional<FocusedNote> focusedNoteOf(const std::optional<flowcoordinator::NoteKey>& focus,
                                         const note::NotesState& notes) {
  const auto* ready = std::get_if<note::notes_state::Ready>(&notes);
  if (!focus || !ready) return std::nullopt;
  for (const auto& record : ready->notes) {
    if (record.spaceId == focus->spaceId && record.objectId == focus->objectId) {
      return FocusedNote{record.spaceId, record.objectId, record.payload.text, ready->isFamily(record)};
    }
  }
  return std::nullopt;
}

// `source` with repeats dropped, reduced to a signal that only says "recompute".
template <class T>
platform::Flow<int> changesOf(platform::Flow<T> source) {
  return platform::map(platform::distinct(std::move(source)), [](const T&) { return 0; });
}

}  // namespace

void ChatSharedViewModel::launchToolCapabilityFollower() {
  // Settings, sign-in and connections only say when to ask the capabilities again.
  auto connectors = connectorsRepo_ ? connectorsRepo_->state().asFlow()
                                    : platform::flowOf<connectors::ConnectorsState>({connectors::ConnectorsState{}});
  auto settingsOrSignIn =
      platform::combine(changesOf(settingsRepo_->observe()), changesOf(authRepo_->state().asFlow()),
                        [](int, int) { return 0; });
  auto active = platform::combine(std::move(settingsOrSignIn), modelRepo_->activeCapabilities().asFlow(),
                                  [](int, const Capabilities& capabilities) { return capabilities; });
  follow("Tool capability follower",
         platform::combine(std::move(active), changesOf(std::move(connectors)),
                           [](const Capabilities& capabilities, int) { return capabilities; }),
         [this](const Capabilities& capabilities) {
           std::vector<model::ToolCapability> offered;
           if (capabilities.contains(inference::ModelCapability::STRUCTURED_TOOL_CALLING)) {
             for (auto& capability : composerCapabilities_->capabilities()) {
               if (chatRepo_->offersCapability(capability.id)) offered.push_back(std::move(capability));
             }
           }
           state_.update([&](ChatUiState s) {
             s.editRest().toolCapabilities = offered;
             return ChatComposer::withMentionSuggestions(std::move(s));
           });
         });
}

void ChatSharedViewModel::launchConnectorDecorationFollower() {
  follow("Connector decoration follower", connectorsRepo_->state().asFlow(),
         [this](const connectors::ConnectorsState&) {
           const auto metadata = connectorMetadata();
           state_.update([&](ChatUiState s) {
             auto decorated = model::withConnectorDisplays(s.rest().messages.toVector(), metadata);
             // The same list keeps the state as it is, so nobody is told of a change.
             if (decorated == s.rest().messages) return s;
             s.editRest().messages = std::move(decorated);
             return s;
           });
         });
}

void ChatSharedViewModel::launchFocusedNoteFollower() {
  follow("Focused note follower",
         platform::combine(chatFlowCoordinator_->noteFocus().asFlow(), noteChats_->notes()->state().asFlow(),
                           focusedNoteOf),
         [this](const std::optional<FocusedNote>& focused) {
           state_.update([&](ChatUiState s) {
             s.editRest().focusedNote = focused;
             return s;
           });
         });
}

void ChatSharedViewModel::launchReturnedDraftFollower() {
  using ShownComposer = std::pair<std::optional<std::string>, bool>;
  // Every change counts while the composer is idle: a restore that filled it and an emptying
  // that followed before this follower's turn read as idle twice, and the next returned draft
  // must still be taken.
  auto shownComposer = platform::distinct<ShownComposer>(
      platform::changesOf(state_.asStateStream(),
                          [](const ChatUiState& s) {
                            return ShownComposer{s.rest().conversationId, s.isComposerIdle()};
                          }),
      [](const ShownComposer& a, const ShownComposer& b) { return a == b && !b.second; });
  follow("Returned draft follower",
         platform::combine(chatRepo_->displayState(), std::move(shownComposer),
                           [](const chat::ChatDisplayState& display, const ShownComposer&) { return display; }),
         [this](const chat::ChatDisplayState& display) { returnedDrafts_->restoreReturnedDraft(display); });
}

void ChatSharedViewModel::launchThreadBarFollower() {
  auto shownId =
      platform::distinct(platform::map(state_.asFlow(), [](const ChatUiState& s) { return s.rest().conversationId; }));
  follow("Thread bar follower",
         platform::combine(conversationRepo_->conversations().asFlow(), std::move(shownId),
                           [](const std::vector<model::ChatListItem>& rows, const std::optional<std::string>&) {
                             return rows;
                           }),
         [this](const std::vector<model::ChatListItem>& rows) { threadSummary_->showThreadSummary(rows); });
}

}  // namespace vorla::sharedviewmodel
