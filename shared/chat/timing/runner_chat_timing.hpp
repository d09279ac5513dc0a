#pragma once
// How long one message takes from its send to its stored reply: one console line under the
// tag "RunnerChatTiming" the first time each milestone is reached, and one line for a send
// that failed, handed to a sink of the caller's choice.

#include <boost/describe/enum.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorla::chat {

class RunnerChatTiming {
 public:
  enum class Stage {
    STARTED,
    ACKNOWLEDGED,
    HISTORY_REFRESHED,
    FIRST_PROGRESS,
    FIRST_THINKING,
    FIRST_TEXT,
    FIRST_TOOL,
    TERMINAL_OBSERVED,
    HISTORY_COMMITTED
  };
  BOOST_DESCRIBE_NESTED_ENUM(Stage, STARTED, ACKNOWLEDGED, HISTORY_REFRESHED, FIRST_PROGRESS, FIRST_THINKING,
                             FIRST_TEXT, FIRST_TOOL, TERMINAL_OBSERVED, HISTORY_COMMITTED)

  enum class SendStep { CREATE_CONVERSATION, CONNECT, BEFORE_SUBMIT, SUBMIT, AFTER_ACKNOWLEDGMENT, REVIEW };
  BOOST_DESCRIBE_NESTED_ENUM(SendStep, CREATE_CONVERSATION, CONNECT, BEFORE_SUBMIT, SUBMIT, AFTER_ACKNOWLEDGMENT,
                             REVIEW)

  using Sink = std::function<void(const std::string& line)>;
  // Writes one stage line; the console logger at level INFO unless a test puts its own.
  using StageLog = std::function<void(std::string_view tag, std::string_view line)>;

  static constexpr std::string_view kTag = "RunnerChatTiming";

  // Takes the start and a fresh trace id and marks STARTED.
  explicit RunnerChatTiming(Sink sink = defaultSink(), StageLog log = nullptr);

  const std::string& traceId() const { return traceId_; }

  // Logs the stage the first time it is marked; later marks do nothing. Safe from several
  // threads: each stage is logged once.
  void mark(Stage stage);
  // Writes one more line of this send's trace (a runner stage, for instance) to the stage log.
  void logLine(std::string_view line) const { log_(kTag, line); }
  // The elapsed milliseconds recorded for the stage, absent before it was marked.
  std::optional<std::int64_t> marked(Stage stage) const;

  // Hands "trace=<id> send_failed step=<step> reason=<word>" to this timing's sink.
  void logSendFailed(SendStep step, const std::exception_ptr& failure) const;
  // The same line with a fresh trace id, to `sink`.
  static void logSendFailed(SendStep step, const std::exception_ptr& failure, const Sink& sink);
  // "runner_" + the runner failure's name in lower case for the first runner client failure
  // along the failure's causes (a failed send wraps the runner's refusal); else the simple name
  // of the failure's type ("unknown" without one).
  static std::string failureReason(const std::exception_ptr& failure);
  // Discards every line.
  static const Sink& defaultSink();
  // Logs every line as a warning: where failed sends are told.
  static const Sink& warningSink();

 private:
  static std::string failedLine(const std::string& traceId, SendStep step, const std::exception_ptr& failure);

  Sink sink_;
  StageLog log_;
  std::chrono::steady_clock::time_point start_;
  std::string traceId_;
  mutable std::mutex mutex_;
  std::array<std::optional<std::int64_t>, 9> marked_{};
};

std::string_view nameOf(RunnerChatTiming::Stage stage);
// Lower case, as the failed-send line writes it.
std::string lowerNameOf(RunnerChatTiming::SendStep step);

}  // namespace vorla::chat
