/*
 * Turns a form message or a report on one reply into a single FeedbackRequest and passes it to the
 * feedback service. Both submit methods only fill a Parts and hand it to send, which adds the
 * diagnostics, requires a signed-in account, makes the call and maps the outcome to Success or
 * Failure. Service refusals and other ordinary errors become fixed sentences for the user, while
 * cancellations and fatal faults leave send as exceptions. The log lines carry an error code or a
 * type name, not the user's text.
 */
#include "shared/chat/feedback/feedback_repo.hpp"

#include <variant>

#include "platform/async/job.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/runtime_diagnostics.hpp"
#include "shared/services/rpc/web_tools.hpp"

namespace vorla::chat {

namespace {

using feedback_submit_result::Failure;
using feedback_submit_result::Success;

// Absent and blank count as the same, so a field holding only spaces is left out of the request.
bool isPresentText(const std::optional<std::string>& text) { return text && !platform::isBlank(*text); }

// Copied field by field, so a new metadata field reaches the backend only once it is added here.
// The generation id, session id and finish reason are not copied; the generation id travels only
// with a trace, in submitResponseReport.
model::dto::FeedbackGenerationMetadataDto metadataDto(const model::GenerationMetadata& m) {
  model::dto::FeedbackGenerationMetadataDto dto;
  dto.modelId = m.modelId;
  dto.modelDisplayName = m.modelDisplayName;
  dto.modelRevision = m.modelRevision;
  dto.runtimeProviderId = m.runtimeProviderId;
  // Only the safe subset of the runtime's diagnostics leaves the device.
  dto.runtimeDiagnostics = model::sanitizedRuntimeDiagnostics(m.runtimeDiagnostics);
  dto.backend = m.backend;
  dto.responseStyle = m.responseStyle;
  dto.thinkingEnabled = m.thinkingEnabled;
  dto.usedTools = m.usedTools;
  dto.outputTokens = m.outputTokens;
  dto.timeToFirstTokenMs = m.timeToFirstTokenMs;
  dto.tokensPerSecond = m.tokensPerSecond;
  dto.generatedAt = m.generatedAt;
  dto.stoppedEarly = m.stoppedEarly;
  dto.backfilled = m.backfilled;
  dto.systemPromptVersion = m.systemPromptVersion;
  dto.agentStopReason = m.agentStopReason;
  dto.offeredTools = m.offeredTools;
  dto.authoredTools = m.authoredTools;
  dto.executedTools = m.executedTools;
  dto.failedTools = m.failedTools;
  dto.rejectedTools = m.rejectedTools;
  return dto;
}

std::string failureMessage(const services::WebToolException& e) {
  // Compared exactly, in this order.
  if (e.code() == "rate_limited") return std::string(FeedbackRepo::RATE_LIMITED_MESSAGE);
  if (e.code() == "auth_required") return std::string(FeedbackRepo::SIGN_IN_MESSAGE);
  // The one code whose wording goes through the exception, with the constant passed along; the
  // other codes, unknown ones included, give fixed sentences.
  if (e.code() == "upgrade_required") return e.userFacingMessage(std::string(FeedbackRepo::UPGRADE_MESSAGE));
  return std::string(FeedbackRepo::NOT_FILED_MESSAGE);
}

}  // namespace

FeedbackRepo::FeedbackRepo(std::shared_ptr<services::IFeedbackService> feedbackService,
                           std::shared_ptr<desktop::IDiagnosticsService> diagnostics,
                           std::shared_ptr<account::IAuthRepo> auth)
    : feedbackService_(std::move(feedbackService)), diagnostics_(std::move(diagnostics)), auth_(std::move(auth)) {}

model::DiagnosticsSnapshot FeedbackRepo::collectDiagnostics() { return diagnostics_->collect(); }

FeedbackSubmitResult FeedbackRepo::submit(const std::string& description, const std::optional<std::string>& email,
                                          bool includeConversation, const std::optional<std::string>& conversation) {
  Parts parts;
  parts.kind = "general";
  parts.description = description;
  // Sent exactly as typed when it is not blank; the form trims it before calling.
  if (isPresentText(email)) parts.email = email;
  // Both conditions must hold: conversation text passed in without the flag is dropped.
  if (includeConversation && isPresentText(conversation)) parts.conversation = conversation;
  return send(std::move(parts), SUBMIT_FAILED);
}

FeedbackSubmitResult FeedbackRepo::submitResponseReport(const model::ResponseReportContext& context,
                                                        model::ResponseReportReason reason,
                                                        const std::optional<std::string>& note) {
  // Stays empty for a missing or blank note, which is what later selects the fallback description.
  std::optional<std::string> trimmedNote;
  if (note) {
    auto trimmed = platform::trim(*note);
    if (!platform::isBlank(trimmed)) trimmedNote = std::string(trimmed);
  }
  const std::string reasonId(model::id(reason));

  model::dto::FeedbackResponseReportDto report;
  report.reason = reasonId;
  report.note = trimmedNote;
  report.prompt = context.prompt;
  report.response = context.response;
  report.rating = std::string(model::id(context.rating));
  if (context.generationMetadata) {
    report.generationMetadata = metadataDto(*context.generationMetadata);
    // A trace goes only with the facts that name it.
    if (context.generationTraceJsonl) {
      report.generationTrace =
          model::dto::FeedbackGenerationTraceDto{context.generationMetadata->generationId, *context.generationTraceJsonl};
    }
  }

  Parts parts;
  parts.kind = "response_report";
  // The description is filled even without a note. A note of "  wrong date " gives "wrong date",
  // sent here and again in report.note; a blank note gives "Reported response: " followed by the
  // reason's id.
  parts.description = trimmedNote ? *trimmedNote : "Reported response: " + reasonId;
  parts.responseReport = std::move(report);
  return send(std::move(parts), REPORT_FAILED);
}

// Takes the parts by value because their strings are moved into the request. The prefix only tells
// the two kinds of submission apart in the log.
FeedbackSubmitResult FeedbackRepo::send(Parts parts, std::string_view logPrefix) {
  try {
    // Collected inside the try, so an ordinary failure of the diagnostics also ends as a Failure
    // instead of escaping to the caller.
    auto snapshot = diagnostics_->collect();
    model::dto::FeedbackRequest request;
    request.kind = std::move(parts.kind);
    request.description = std::move(parts.description);
    request.email = std::move(parts.email);
    request.platform = snapshot.platform;
    request.appVersion = snapshot.appVersion;
    request.osVersion = snapshot.osVersion;
    request.deviceModel = snapshot.deviceModel;
    request.modelInfo = snapshot.modelInfo;
    request.settingsSummary = snapshot.settingsSummary;
    request.conversation = std::move(parts.conversation);
    request.responseReport = std::move(parts.responseReport);

    // Checked before the service is called, so nothing is sent while signed out. Throwing, rather
    // than returning, lets the handlers below log it and choose the message, as they do for an
    // error from the service.
    if (!std::holds_alternative<account::auth_state::Authenticated>(auth_->state().value())) {
      throw services::feedbackSignInRequired();
    }
    auto data = feedbackService_->submit(request);
    // An empty answer is not an exception, so it gets the not-filed sentence directly and leaves
    // no log line.
    if (!data) return Failure{std::string(NOT_FILED_MESSAGE)};
    return Success{data->identifier, data->url};
  } catch (const services::WebToolException& e) {
    lumar::logWarning(LOG_TAG, std::string(logPrefix) + e.code());
    return Failure{failureMessage(e)};
  } catch (...) {
    // Kept so that the error can be classified and named even though its type is unknown here; the
    // bare throw below still passes on the same exception.
    auto error = std::current_exception();
    if (!platform::isOrdinaryFailure(error)) throw;  // cancellations and fatal faults pass
    // A failure that surfaced while this task was being cancelled is that cancellation.
    if (platform::isCurrentJobCancelled()) platform::ensureActive();
    lumar::logWarning(LOG_TAG, std::string(logPrefix) + platform::shortTypeName(error));
    return Failure{std::string(UNREACHABLE_MESSAGE)};
  }
}

}  // namespace vorla::chat
