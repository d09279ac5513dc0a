#include "app/chat/gallery/samples/chat_samples.hpp"

#include "app/chat/tests/feedback_stand_ins.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app::chat::gallery {

namespace {

class FixedChat : public ChatViewModel {
 public:
  explicit FixedChat(const platform::MutableStateStream<sharedviewmodel::ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
};

sharedviewmodel::ChatUiState sampleChatState() {
  sharedviewmodel::ChatUiState state;
  state.editRest().conversationId = "c1";
  state.editRest().conversationName = "Trip to Lisbon";
  state.editRest().canEditTitle = true;
  model::ChatMessage question;
  question.id = "m1";
  question.text = "Where should we eat near Alfama?";
  question.isCurrentUser = true;
  model::ChatMessage answer;
  answer.id = "r1";
  answer.text = "Try the grilled sardines at a tasca by the Feira da Ladra.";
  state.editRest().messages = {question, answer};
  return state;
}

sharedviewmodel::ChatUiState newChatState() {
  sharedviewmodel::ChatUiState state;
  state.editRest().isNewChat = true;
  state.editRest().isModelMissing = true;
  model::ChatMessage divider;
  divider.id = "d1";
  divider.isDivider = true;
  state.editRest().messages = {divider};
  return state;
}

}  // namespace

SampleFeedback::SampleFeedback(QObject* parent)
    : QObject(parent), stand_(std::make_unique<testing::StandInFeedback>()) {
  // Signed in before the view model is made, so it starts from a signed-in account.
  stand_->account->signIn();
  viewModel_ = std::make_unique<FeedbackSheetViewModel>(stand_->shared, nullptr);
}

SampleFeedback::~SampleFeedback() {
  // The view model was built on stand_->shared, so it goes before the object that supplies it.
  viewModel_.reset();
  stand_.reset();
}

QVariant SampleFeedback::reply() const {
  // The ids and texts repeat the conversation and answer of sampleChatState(), so both samples
  // show the same exchange.
  model::ResponseReportContext context{"c1", "r1", "Where should we eat near Alfama?",
                                       "Try the grilled sardines at a tasca by the Feira da Ladra."};
  context.generationMetadata = model::GenerationMetadata{};
  context.generationMetadata->modelDisplayName = "Vorla Small";
  context.generationMetadata->outputTokens = 18;
  return platform::toQml(context);
}

void SampleFeedback::fill(const QString& email, const QString& description, int reason, bool includeConversation) {
  auto& shared = *stand_->shared;
  // Empty text, a reason without a table entry and a false flag leave the form as it is, so a call
  // can add to an earlier one but not clear it.
  if (!email.isEmpty()) shared.setEmail(email.toStdString());
  if (!description.isEmpty()) shared.setDescription(description.toStdString());
  if (const auto chosen = feedbackReasonAt(reason)) shared.setReason(sharedReasonOf(*chosen));
  if (includeConversation) shared.setIncludeConversation(true);
}

SampleChat::SampleChat(QObject* parent) : SampleChat(sampleChatState(), parent) {}

SampleChat::SampleChat(sharedviewmodel::ChatUiState state, QObject* parent)
    : QObject(parent), states_(std::move(state)), viewModel_(std::make_unique<FixedChat>(states_)) {}

SampleNewChat::SampleNewChat(QObject* parent) : SampleChat(newChatState(), parent) {}

SampleChat::~SampleChat() = default;

ChatViewModel* SampleChat::viewModel() const { return viewModel_.get(); }

}  // namespace vorla::app::chat::gallery
