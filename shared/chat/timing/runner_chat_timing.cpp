/*
 * Measures the stages of one send from a common start and builds the line for a failed one. The
 * constructor fixes start, trace id and log and marks STARTED; from then on mark() records a
 * stage's time once and logs it. Only `marked_` changes after construction, and mutex_ guards it.
 * Failed sends take another path: failureReason() turns the exception into a word, failedLine()
 * formats it and a sink receives it.
 */
#include "shared/chat/timing/runner_chat_timing.hpp"

#include <boost/describe/enum_to_string.hpp>
#include <fmt/format.h>

#include "platform/core/enum_names.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat {

std::string_view nameOf(RunnerChatTiming::Stage stage) { return boost::describe::enum_to_string(stage, "UNKNOWN"); }

std::string lowerNameOf(RunnerChatTiming::SendStep step) {
  return platform::lowerName(step);
}

RunnerChatTiming::RunnerChatTiming(Sink sink, StageLog log)
    : sink_(std::move(sink)),
      log_(log ? std::move(log) : StageLog([](std::string_view tag, std::string_view line) { lumar::logInfo(tag, line); })),
      start_(std::chrono::steady_clock::now()),
      traceId_(model::randomUuid(model::defaultRandomSource())) {
  // Runs in the body because mark() needs the log, the start and the trace id already set.
  mark(Stage::STARTED);
}

void RunnerChatTiming::mark(Stage stage) {
  // The stage's number is its slot: nine stages, 0 to 8, fill the nine slots of marked_. A further
  // stage needs a larger array.
  const auto index = static_cast<std::size_t>(stage);
  std::int64_t elapsed = 0;
  {
    // Test and store share one lock, so of two threads marking the same stage only one goes on to
    // log.
    std::lock_guard lock(mutex_);
    if (marked_[index]) return;
    elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    marked_[index] = elapsed;
  }
  // Logs outside the lock, so a slow log does not hold up other marks. Lines of stages marked at
  // the same moment may therefore come out in either order.
  log_(kTag, fmt::format("trace={} stage={} elapsed_ms={}", traceId_, nameOf(stage), elapsed));
}

std::optional<std::int64_t> RunnerChatTiming::marked(Stage stage) const {
  std::lock_guard lock(mutex_);
  return marked_[static_cast<std::size_t>(stage)];
}

// An empty sink drops the line.
void RunnerChatTiming::logSendFailed(SendStep step, const std::exception_ptr& failure) const {
  if (sink_) sink_(failedLine(traceId_, step, failure));
}

void RunnerChatTiming::logSendFailed(SendStep step, const std::exception_ptr& failure, const Sink& sink) {
  if (sink) sink(failedLine(model::randomUuid(model::defaultRandomSource()), step, failure));
}

std::string RunnerChatTiming::failureReason(const std::exception_ptr& failure) {
  if (!failure) return "unknown";
  // The first runner failure along the causes; else the outermost failure's type.
  std::optional<std::string> runnerFailure;
  platform::forEachInChain(failure, [&](const std::exception_ptr& element) {
    // The walk goes on after a match, so this check keeps the first one.
    if (runnerFailure) return;
    // Rethrowing is how the element's type is tested; other types are swallowed and the walk
    // continues.
    try {
      std::rethrow_exception(element);
    } catch (const runner::RunnerClientException& e) {
      runnerFailure = "runner_" + platform::lowerName(e.failure(), "");
    } catch (...) {
    }
  });
  if (runnerFailure) return *runnerFailure;
  std::string name = platform::shortTypeName(failure);
  return name.empty() ? "unknown" : name;
}

const RunnerChatTiming::Sink& RunnerChatTiming::defaultSink() {
  // A static, so the returned reference stays valid after the call.
  static const Sink discard = [](const std::string&) {};
  return discard;
}

const RunnerChatTiming::Sink& RunnerChatTiming::warningSink() {
  static const Sink log = [](const std::string& line) { lumar::logWarning("RunnerChatTiming", line); };
  return log;
}

std::string RunnerChatTiming::failedLine(const std::string& traceId, SendStep step, const std::exception_ptr& failure) {
  return fmt::format("trace={} send_failed step={} reason={}", traceId, lowerNameOf(step), failureReason(failure));
}

}  // namespace vorla::chat
