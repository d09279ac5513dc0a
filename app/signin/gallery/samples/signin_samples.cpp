/*
 * Feeds the gallery's screens with view models in fixed states. The e-mail sample joins a shared
 * view model and a started login flow to an account repository that answers its send and verify
 * calls with a failure. The code sample has no shared verifier: its state setters edit a copy of
 * the current state and pass it to deliver, while its error goes to setShownError. The mail sample
 * swaps the workspace of the mail button for as long as it lives.
 */
#include "app/signin/gallery/samples/signin_samples.hpp"

#include <functional>

#include "app/signin/email_client.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::app::gallery {
namespace {

// A signed-out account whose every request fails at once: the gallery sends nothing.
class OfflineAuthRepo final : public account::IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held_.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return state_.asStateStream(); }
  account::AuthResult changeEmail(const std::string&) override { return offline(); }
  account::AuthResult clearLocalSession() override { return offline(); }
  std::optional<std::string> getCurrentToken() override { return std::nullopt; }
  std::optional<std::string> heldAccount() const override { return std::nullopt; }
  void initialize() override {}
  account::AuthResult logout() override { return offline(); }
  account::AuthResult logoutOtherSessions() override { return offline(); }
  // Succeeds with the value false rather than failing, so the caller gets an answer and no
  // exception to handle.
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string&) override { return offline(); }
  account::AuthResult resendOTP(const std::string&) override { return offline(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { return offline(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { return offline(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override {
    return platform::Result<account::AuthUser>::failure(std::make_exception_ptr(account::AuthException("offline")));
  }

 private:
  // The exception travels inside the result and is not thrown, so a call returns normally and the
  // caller takes its failure path.
  static account::AuthResult offline() {
    return account::AuthResult::failure(std::make_exception_ptr(account::AuthException("offline")));
  }
  // Neither stream is written after construction: a follower sees no account and a signed-out
  // state for the repository's whole life.
  platform::MutableStateStream<std::optional<std::string>> held_{std::nullopt};
  platform::MutableStateStream<account::AuthState> state_{account::auth_state::Unauthenticated{}};
};

}  // namespace

SampleEmailAuth::SampleEmailAuth(QObject* parent) : QObject(parent) {
  // One coordinator goes to both the shared view model and the screen's, so they work on the same
  // flow, already started when they are built.
  auto login = std::make_shared<flowcoordinator::LoginFlowCoordinator>();
  login->start(flowcoordinator::LoginFlowOrigin::ONBOARDING, "gallery");
  shared_ = std::make_shared<sharedviewmodel::EmailAuthSharedViewModel>(
      sharedviewmodel::EmailAuthSharedViewModel::Collaborators{
          .authRepo = std::make_shared<OfflineAuthRepo>(),
          .loginCoordinator = login,
          .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
          .scope = scope_,
          .invited = platform::flowOf<bool>({false}),
          .invalidInvite = platform::flowOf<bool>({false})});
  viewModel_ = std::make_unique<EmailAuthViewModel>(shared_, login);
}

// Taken down from the screen inwards: the view model goes before this object's hold on the shared
// one, and the scope's job is cancelled and joined while the scope itself still exists.
SampleEmailAuth::~SampleEmailAuth() {
  viewModel_.reset();
  shared_.reset();
  scope_.job()->cancelAndJoin();
}

void SampleEmailAuth::setEmail(const QString& email) {
  // An equal address returns early, so a binding that writes the same text again signals nothing.
  // The signal comes last, when both email_ and the shared view model have the new address.
  if (email_ == email) return;
  email_ = email;
  shared_->setEmail(email.toStdString());
  Q_EMIT viewModelChanged();
}

SampleEmailVerification::SampleEmailVerification(QObject* parent)
    : EmailVerificationViewModel(lumar::EmailOtpState{}, QStringLiteral("Verify"), parent) {}

// Going through deliver works out the countdown's description and emits the change signals as for
// a verifier's state. The edit starts from a copy of the current state, so the other fields are
// carried along.
void SampleEmailVerification::change(const std::function<void(lumar::EmailOtpState&)>& edit) {
  lumar::EmailOtpState state = uiState();
  edit(state);
  deliver(state);
}

void SampleEmailVerification::setSampleEmail(const QString& email) {
  change([&](lumar::EmailOtpState& state) { state.email = email.toStdString(); });
}
void SampleEmailVerification::setSampleManual(bool manual) {
  change([&](lumar::EmailOtpState& state) { state.showManualEntry = manual; });
}
// With an address set and no wait running, 90 gives the label "Resend email (90s)" and a
// description of (90 + 59) / 60 = 2 minutes. A following 30 changes the label but keeps that
// description, as only zero or a larger value restarts it.
void SampleEmailVerification::setSampleResendSeconds(int seconds) {
  change([&](lumar::EmailOtpState& state) { state.resendSeconds = seconds; });
}
// A null or invalid variant clears the error. Either way the state's own errorMessage is left as
// it was.
void SampleEmailVerification::setSampleError(const QVariant& error) {
  if (error.isNull() || !error.isValid()) {
    setShownError(std::nullopt);
  } else {
    setShownError(error.toString().toStdString());
  }
}

QVariant SampleEmailVerification::sampleError() const {
  const auto& error = shownError();
  return error ? QVariant(QString::fromStdString(*error)) : QVariant();
}

SampleMailDesktop::SampleMailDesktop(QObject* parent) : QObject(parent) {
  auto workspace = std::make_shared<platform::FakeWorkspace>();
  workspace->handlers["mailto"] = {"org.example.Mail.desktop", "Mail"};
  workspace->handlers["https"] = {"org.example.Browser.desktop", "Browser"};
  OpenEmailButtonModel::setWorkspaceForTesting(std::move(workspace));
}

// The setter is static, so this clears the workspace for every button: of two samples alive at
// once, the first to go takes it from the other.
SampleMailDesktop::~SampleMailDesktop() { OpenEmailButtonModel::setWorkspaceForTesting(nullptr); }

}  // namespace vorla::app::gallery
