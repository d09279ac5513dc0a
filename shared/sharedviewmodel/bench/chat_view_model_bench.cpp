// A reply streaming into a long conversation: 2,000 display states of a 200-row conversation,
// each growing the streaming reply by one word, through the assembled chat view model until
// its screen state holds the last; against the same 2,000 appends applied to a plain vector of
// messages.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"

namespace vorla::sharedviewmodel {
namespace {

constexpr int kRows = 200;
constexpr int kWords = 2000;

// Signed in, and nothing more.
class SignedIn final : public account::IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held_.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return state_.asStateStream(); }
  account::AuthResult changeEmail(const std::string&) override { return ok(); }
  account::AuthResult clearLocalSession() override { return ok(); }
  std::optional<std::string> getCurrentToken() override { return std::nullopt; }
  std::optional<std::string> heldAccount() const override { return "account"; }
  void initialize() override {}
  account::AuthResult logout() override { return ok(); }
  account::AuthResult logoutOtherSessions() override { return ok(); }
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string&) override { return ok(); }
  account::AuthResult resendOTP(const std::string&) override { return ok(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { return ok(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { return ok(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string& email) override {
    return platform::Result<account::AuthUser>::success(account::AuthUser{"account", email});
  }

 private:
  static account::AuthResult ok() { return platform::Result<std::monostate>::success({}); }
  platform::MutableStateStream<std::optional<std::string>> held_{std::string("account")};
  platform::MutableStateStream<account::AuthState> state_{
      account::auth_state::Authenticated{account::AuthUser{"account", "a@example.org"}}};
};

std::vector<model::ChatMessage> conversationRows() {
  std::vector<model::ChatMessage> rows;
  for (int i = 0; i < kRows; ++i) {
    model::ChatMessage row;
    row.id = "m" + std::to_string(i);
    row.text = "Row " + std::to_string(i) + " of a conversation long enough to scroll through.";
    row.timestamp = i + 1;
    row.senderName = i % 2 == 0 ? "You" : "Vorla";
    rows.push_back(std::move(row));
  }
  return rows;
}

void assembledViewModel(benchmark::State& state) {
  auto chatRepo = std::make_shared<testing::FakeChatRepo>();
  auto catalogue = std::make_shared<inference::ChoiceCatalogue>();
  auto settings = std::make_shared<services::ThinkingSettings>();
  model::ToastManager toasts;
  auto flowScope = platform::Scope::create();
  ChatSharedViewModel::Collaborators k;
  k.chatRepo = chatRepo;
  k.conversationRepo = std::make_shared<testing::FakeConversationRepo>();
  k.chatFlowCoordinator = std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  k.modelRepo = catalogue;
  k.settingsRepo = settings;
  k.authRepo = std::make_shared<SignedIn>();
  k.analytics = std::make_shared<lumar::NoOpAnalyticsService>();
  k.openFamilyHost = [] {};
  k.scope = platform::Scope::create();
  k.toasts = &toasts;
  auto viewModel = std::make_unique<ChatSharedViewModel>(std::move(k));
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.conversationId = "c";
    return s;
  });
  viewModel->setDisplayedConversationId("c");

  chat::ChatDisplayState display;
  display.conversationId = "c";
  display.messages = conversationRows();
  model::StreamState stream;
  stream.conversationId = "c";
  stream.replyId = "r";
  int run = 0;
  for (auto _ : state) {
    // Each run's text is its own, so the last value of one run never ends the next early.
    std::string text = "Run " + std::to_string(++run) + ":";
    for (int word = 0; word < kWords; ++word) {
      text += " word";
      stream.aggregateText = text;
      display.streamState = stream;
      chatRepo->display.set(display);
    }
    platform::withTimeout(std::chrono::seconds(60), [&] {
      viewModel->uiState().waitUntil(
          [&](const ChatUiState& s) { return !s.messages.empty() && s.messages.back().text == text; });
    });
  }
  viewModel.reset();
  flowScope.cancel();
  flowScope.join();
}
BENCHMARK(assembledViewModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void plainVector(benchmark::State& state) {
  auto rows = conversationRows();
  model::ChatMessage reply;
  reply.id = "agent-r";
  reply.isStreaming = true;
  rows.push_back(reply);
  int run = 0;
  for (auto _ : state) {
    rows.back().text = "Run " + std::to_string(++run) + ":";
    for (int word = 0; word < kWords; ++word) {
      rows.back().text += " word";
      benchmark::DoNotOptimize(rows.data());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(plainVector)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vorla::sharedviewmodel
