#pragma once
// Helpers of the Markdown view's tests: work off the GUI thread (parsing is refused on it), a
// parse dispatcher the test runs by hand, and trees as text for comparing.
#include <deque>
#include <string>
#include <thread>
#include <utility>

#include "platform/async/dispatcher.hpp"
#include "platform/markdown/markdown_document.hpp"

namespace vorla::app::testing {

// Runs `fn` on a thread of its own and waits for it.
template <class F>
auto offMain(F&& fn) {
  using R = decltype(fn());
  if constexpr (std::is_void_v<R>) {
    std::thread worker(std::forward<F>(fn));
    worker.join();
  } else {
    R result{};
    std::thread worker([&] { result = fn(); });
    worker.join();
    return result;
  }
}

// Keeps what is dispatched until the test runs it, each task on a thread of its own.
class ManualExecutor final : public platform::Dispatcher {
 public:
  void dispatch(Task task) override { tasks_.push_back(std::move(task)); }
  std::size_t pending() const { return tasks_.size(); }
  bool runNext() {
    if (tasks_.empty()) return false;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    offMain(task);
    return true;
  }

 private:
  std::deque<Task> tasks_;
};

// Runs each task at once on a thread of its own.
class ThreadPerTask final : public platform::Dispatcher {
 public:
  void dispatch(Task task) override { offMain(task); }
};

// Every field of a tree, positions included.
inline void describe(const platform::MarkdownNode& node, std::string& out) {
  out += platform::markdownNodeKindName(node.kind);
  const auto& r = node.range;
  out += "@" + std::to_string(r.startLine) + ":" + std::to_string(r.startColumn) + "-" + std::to_string(r.endLine) +
         ":" + std::to_string(r.endColumn);
  if (!node.literal.empty()) out += "'" + node.literal + "'";
  if (!node.destination.empty()) out += "<" + node.destination + ">";
  if (node.headingLevel) out += "h" + std::to_string(node.headingLevel);
  if (node.taskChecked) out += *node.taskChecked ? "[x]" : "[ ]";
  if (!node.children.empty()) {
    out += "(";
    for (const auto& child : node.children) {
      describe(*child, out);
      out += " ";
    }
    out += ")";
  }
}

inline std::string describeBlocks(const platform::MarkdownNode& document) {
  std::string out;
  for (const auto& block : document.children) {
    describe(*block, out);
    out += "\n";
  }
  return out;
}

}  // namespace vorla::app::testing
