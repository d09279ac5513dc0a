#include "shared/model/stream_accumulator.hpp"

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace vorla::model {

namespace {

std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

StreamAccumulator::StreamAccumulator(Clock now) : now_(now ? std::move(now) : Clock(systemNowMs)) {}

void StreamAccumulator::removeProcessingBlocks() {
  std::erase_if(blocks_, [](const ContentBlock& b) { return std::holds_alternative<content_block::Processing>(b); });
}

void StreamAccumulator::flushPendingText() {
  if (pendingText_.empty()) return;
  blocks_.emplace_back(content_block::Text{std::move(pendingText_), false});
  pendingText_.clear();
}

content_block::Thinking* StreamAccumulator::lastOpenThinking() {
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    if (auto* t = std::get_if<content_block::Thinking>(&*it); t && t->isStreaming) return t;
  }
  return nullptr;
}

content_block::ToolUse* StreamAccumulator::lastToolUse(const std::string& id) {
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    if (auto* t = std::get_if<content_block::ToolUse>(&*it); t && t->toolUseId == id) return t;
  }
  return nullptr;
}

StreamState StreamAccumulator::processEvent(const AgentEvent& event) {
  apply(event);
  return snapshot();
}

void StreamAccumulator::apply(const AgentEvent& event) {
  using namespace agent_event;
  std::visit(
      Overloaded{
          [](const Ack&) {}, [](const SessionId&) {}, [](const ToolUseDelta&) {}, [](const ToolUseStop&) {},
          [](const ToolProgress&) {},
          [&](const ProcessingStart& e) {
            flushPendingText();
            content_block::Processing* last = nullptr;
            for (auto it = blocks_.rbegin(); it != blocks_.rend() && !last; ++it) {
              last = std::get_if<content_block::Processing>(&*it);
            }
            if (!last) {
              blocks_.emplace_back(content_block::Processing{e.stage, e.current, e.total});
            } else if (!(e.stage == ProcessingStage::PROCESSING && last->stage != ProcessingStage::PROCESSING)) {
              // A generic stage never overrides a specific one.
              *last = content_block::Processing{e.stage, e.current, e.total};
            }
          },
          [&](const ProcessingStop&) { removeProcessingBlocks(); },
          [&](const ThinkingStart&) {
            removeProcessingBlocks();
            flushPendingText();
            if (!thinkingStartedAtMs_) thinkingStartedAtMs_ = now_();
            if (lastOpenThinking()) return;
            blocks_.emplace_back(content_block::Thinking{"", true, std::nullopt});
          },
          [&](const ThinkingDelta& e) {
            removeProcessingBlocks();
            if (auto* open = lastOpenThinking()) {
              open->text += e.text;
            } else {
              blocks_.emplace_back(content_block::Thinking{e.text, true, std::nullopt});
            }
          },
          [&](const ThinkingStop& e) {
            std::optional<std::int64_t> duration = e.durationMs;
            if (!duration && thinkingStartedAtMs_) duration = now_() - *thinkingStartedAtMs_;
            for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
              if (auto* t = std::get_if<content_block::Thinking>(&*it)) {
                t->isStreaming = false;
                t->durationMs = duration;
                break;
              }
            }
            thinkingStartedAtMs_.reset();
          },
          [&](const TextDelta& e) {
            removeProcessingBlocks();
            pendingText_ += e.text;
          },
          [&](const AssistantMessage& e) {
            removeProcessingBlocks();
            if (!pendingText_.empty()) return;
            pendingText_ = e.text;
            flushPendingText();
          },
          [&](const ToolUseStart& e) {
            removeProcessingBlocks();
            flushPendingText();
            activeToolUseId_ = e.id;
            blocks_.emplace_back(content_block::ToolUse{e.id, e.name, std::nullopt, std::nullopt, std::nullopt,
                                                        std::nullopt, ToolUseStatus::IN_PROGRESS});
          },
          [&](const ToolUseSummary& e) {
            const std::optional<std::string>& target = e.toolUseId ? e.toolUseId : activeToolUseId_;
            if (!target) return;
            if (auto* t = lastToolUse(*target)) t->summary = e.summary;
          },
          [&](const ToolResult& e) {
            if (auto* t = lastToolUse(e.toolUseId)) {
              t->result = e.content;
              t->presentation = e.presentation;
              t->grounding = e.grounding;
              t->status = e.isError ? ToolUseStatus::FAILED : ToolUseStatus::COMPLETED;
            }
            if (activeToolUseId_ == e.toolUseId) activeToolUseId_.reset();
          },
          [&](const ToolResultGrounding& e) {
            if (auto* t = lastToolUse(e.toolUseId)) t->grounding = e.grounding;
          },
          [&](const ToolResultGroundingDelta& e) {
            if (auto* t = lastToolUse(e.toolUseId)) t->grounding = t->grounding.value_or("") + e.text;
          },
          [&](const Result&) {
            removeProcessingBlocks();
            flushPendingText();
            std::optional<std::int64_t> duration;
            bool anyOpen = std::any_of(blocks_.begin(), blocks_.end(), [](const ContentBlock& b) {
              auto* t = std::get_if<content_block::Thinking>(&b);
              return t && t->isStreaming;
            });
            if (anyOpen && thinkingStartedAtMs_) duration = now_() - *thinkingStartedAtMs_;
            for (auto& block : blocks_) {
              if (auto* tool = std::get_if<content_block::ToolUse>(&block)) {
                if (tool->status == ToolUseStatus::IN_PROGRESS) tool->status = ToolUseStatus::COMPLETED;
              } else if (auto* thinking = std::get_if<content_block::Thinking>(&block); thinking && thinking->isStreaming) {
                thinking->isStreaming = false;
                thinking->durationMs = duration;
              }
            }
            activeToolUseId_.reset();
            thinkingStartedAtMs_.reset();
            isComplete_ = true;
          },
      },
      event);
}

StreamState StreamAccumulator::snapshot() const {
  std::vector<ContentBlock> list;
  list.reserve(blocks_.size() + 1);
  auto push = [&](const ContentBlock& block) {
    auto* text = std::get_if<content_block::Text>(&block);
    auto* last = list.empty() ? nullptr : std::get_if<content_block::Text>(&list.back());
    if (text && last) {
      // A run of adjacent text blocks shows as one.
      last->text += text->text;
      last->isStreaming = last->isStreaming || text->isStreaming;
    } else {
      list.push_back(block);
    }
  };
  for (const auto& block : blocks_) push(block);
  if (!pendingText_.empty()) push(content_block::Text{pendingText_, !isComplete_});

  std::string aggregate;
  for (const auto& block : list) {
    if (auto* text = std::get_if<content_block::Text>(&block)) aggregate += text->text;
  }
  return StreamState{std::nullopt, std::move(list), isComplete_, std::move(aggregate), std::nullopt};
}

void StreamAccumulator::reset() {
  blocks_.clear();
  pendingText_.clear();
  isComplete_ = false;
  activeToolUseId_.reset();
  thinkingStartedAtMs_.reset();
}

}  // namespace vorla::model
