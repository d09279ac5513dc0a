#pragma once
// Sends the user's feedback to the backend: general feedback from the form, and reports on a
// single reply with its question, answer and generation facts. Every submission carries a
// fresh diagnostics snapshot. Ordinary problems never fail the call: each outcome is a
// FeedbackSubmitResult, whose failure message is the sentence the form shows. Holds no state.

#include <boost/describe.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shared/account/auth/auth_repo.hpp"
#include "shared/desktop/diagnostics_service.hpp"
#include "shared/model/dto/feedback_records.hpp"
#include "shared/model/feedback.hpp"
#include "shared/services/feedback_service.hpp"

namespace vorla::chat {

namespace feedback_submit_result {
// The backend filed it; both texts as the backend answered.
struct Success {
  std::string identifier;
  std::string url;
  bool operator==(const Success&) const = default;
};
BOOST_DESCRIBE_STRUCT(Success, (), (identifier, url))
// Nothing was filed; `message` is a complete sentence for the user.
struct Failure {
  std::string message;
  bool operator==(const Failure&) const = default;
};
BOOST_DESCRIBE_STRUCT(Failure, (), (message))
}  // namespace feedback_submit_result

using FeedbackSubmitResult = std::variant<feedback_submit_result::Success, feedback_submit_result::Failure>;

class IFeedbackRepo {
 public:
  virtual ~IFeedbackRepo() = default;
  // The snapshot the diagnostics service gives; its failures pass through.
  virtual model::DiagnosticsSnapshot collectDiagnostics() = 0;
  // `description` must not be blank (the form checks it).
  virtual FeedbackSubmitResult submit(const std::string& description, const std::optional<std::string>& email,
                                      bool includeConversation, const std::optional<std::string>& conversation) = 0;
  virtual FeedbackSubmitResult submitResponseReport(const model::ResponseReportContext& context,
                                                    model::ResponseReportReason reason,
                                                    const std::optional<std::string>& note) = 0;
};

class FeedbackRepo final : public IFeedbackRepo {
 public:
  static constexpr std::string_view LOG_TAG = "FeedbackRepo";
  static constexpr std::string_view SUBMIT_FAILED = "Feedback submit failed: ";
  static constexpr std::string_view REPORT_FAILED = "Response report submit failed: ";
  static constexpr std::string_view RATE_LIMITED_MESSAGE =
      "You\u2019re sending feedback too quickly. Please wait a moment and try again.";
  static constexpr std::string_view SIGN_IN_MESSAGE = "Sign in from Settings to send feedback.";
  static constexpr std::string_view UPGRADE_MESSAGE = "Update Vorla to send feedback.";
  static constexpr std::string_view NOT_FILED_MESSAGE = "Couldn\u2019t file your feedback. Please try again.";
  static constexpr std::string_view UNREACHABLE_MESSAGE = "Couldn\u2019t reach the server. Please try again.";

  FeedbackRepo(std::shared_ptr<services::IFeedbackService> feedbackService,
               std::shared_ptr<desktop::IDiagnosticsService> diagnostics, std::shared_ptr<account::IAuthRepo> auth);

  model::DiagnosticsSnapshot collectDiagnostics() override;
  FeedbackSubmitResult submit(const std::string& description, const std::optional<std::string>& email,
                              bool includeConversation, const std::optional<std::string>& conversation) override;
  FeedbackSubmitResult submitResponseReport(const model::ResponseReportContext& context,
                                            model::ResponseReportReason reason,
                                            const std::optional<std::string>& note) override;

 private:
  struct Parts {
    std::string kind;
    std::string description;
    std::optional<std::string> email;
    std::optional<std::string> conversation;
    std::optional<model::dto::FeedbackResponseReportDto> responseReport;
  };
  FeedbackSubmitResult send(Parts parts, std::string_view logPrefix);

  std::shared_ptr<services::IFeedbackService> feedbackService_;
  std::shared_ptr<desktop::IDiagnosticsService> diagnostics_;
  std::shared_ptr<account::IAuthRepo> auth_;
};

}  // namespace vorla::chat
