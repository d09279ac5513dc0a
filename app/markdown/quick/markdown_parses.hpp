#pragma once
// What one Markdown view parses and which finished parse it shows. Every parse of a view takes a
// ticket; on the main thread a result is shown only when no later ticket is on screen and the
// view's latest request still has the same style, flag and configuration and begins with the
// parsed text, so what is on screen only moves forward while a reply streams in.
//
// MarkdownTextParser runs the parses of one view: one `MarkdownStream` (linear over a growing
// reply), one parse at a time on the parse dispatcher and at most one waiting (a newer request
// replaces it; the replaced one's ticket is never shown). Results come back through the main
// dispatcher and a weak hold, so a parse that ends after the view is gone changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/markdown/markdown_preparation.hpp"
#include "app/markdown/markdown_stream.hpp"
#include "app/markdown/quick/markdown_render_config.hpp"
#include "app/markdown/quick/markdown_render_document.hpp"
#include "platform/async/dispatcher.hpp"

namespace vorla::app {

struct MarkdownParseRequest {
  std::string text;  // as handed to the view, before the text passes
  MarkdownTextStyle style = MarkdownTextStyle::chat;
  bool linksAddresses = false;
  MarkdownRenderConfig config;  // text animation always off
  bool operator==(const MarkdownParseRequest&) const = default;
};

struct MarkdownSegment {
  MarkdownRenderDocumentPtr document;
  platform::MarkdownNodePtr source;  // the blocks the document was made of
  bool isWide = false;               // tables and code blocks: the full width
  bool operator==(const MarkdownSegment&) const = default;
};
using MarkdownSegments = std::vector<MarkdownSegment>;

// Narrow segments are at most this wide.
inline constexpr double kMarkdownProseMaxWidth = 660;

// `prefix` is a byte prefix of `text` that ends where a user-perceived character ends.
bool isWholeCharacterPrefix(std::string_view prefix, std::string_view text);

// The text passes of a request: addresses when it links them, else chat for chat, plain.
MarkdownPreparation preparationFor(MarkdownTextStyle style, bool linksAddresses);

// Chat: runs of equally wide top-level blocks (tables and code blocks wide), one segment each;
// paper and home: the whole document, wide. A document without blocks gives none.
MarkdownSegments segmentsOf(const platform::MarkdownNodePtr& document, MarkdownTextStyle style,
                            const MarkdownRenderConfig& config);

// segmentsOf over the documents of one growing text, reusing what it made before: the blocks a
// new document shares with the last one (by identity, as a stream shares its final blocks) keep
// their renderable blocks, and the segments before the first change are kept whole. Used by
// one thread at a time.
class MarkdownSegmenter {
 public:
  MarkdownSegments update(const platform::MarkdownNodePtr& document, MarkdownTextStyle style,
                          const MarkdownRenderConfig& config);

 private:
  struct Run {
    std::size_t begin = 0;  // top-level block indices [begin, end)
    std::size_t end = 0;
  };
  std::vector<platform::MarkdownNodePtr> blocks_;
  std::vector<std::vector<MarkdownRenderBlockPtr>> rendered_;  // per top-level block
  MarkdownSegments segments_;
  std::vector<Run> runs_;
  std::optional<MarkdownTextStyle> style_;
  bool citations_ = false;
};

// The ticket bookkeeping of one view. Main thread only.
class MarkdownParses {
 public:
  // Stores `request` as the latest and gives the new parse's ticket (1, 2, ...).
  std::int64_t begin(const MarkdownParseRequest& request);
  // The same without a copy of the request (a reply's text is long).
  std::int64_t begin(std::shared_ptr<const MarkdownParseRequest> request);
  // Whether the result of `ticket` for `request` may be shown; when it may, it becomes `shown`.
  bool accept(std::int64_t ticket, const MarkdownParseRequest& request);

  // The last submitted request, or null.
  const MarkdownParseRequest* latest() const { return latest_.get(); }
  std::int64_t started() const { return started_; }
  std::int64_t shown() const { return shown_; }

 private:
  std::shared_ptr<const MarkdownParseRequest> latest_;
  std::int64_t started_ = 0;
  std::int64_t shown_ = 0;
};

class MarkdownTextParser : public std::enable_shared_from_this<MarkdownTextParser> {
 public:
  // Receives an accepted result on the main thread.
  using Shown = std::function<void(const MarkdownParseRequest& request, MarkdownSegments segments)>;

  struct Dispatch {
    std::shared_ptr<platform::Dispatcher> parsing;  // the Default pool in the application
    std::shared_ptr<platform::MainDispatcher> main;
  };

  static std::shared_ptr<MarkdownTextParser> create(Dispatch dispatch, Shown shown);

  // Main thread. A request made while not streaming is completed at once; a streaming one
  // extends the stream (or starts it afresh when its text does not extend it).
  void submit(MarkdownParseRequest request, bool streaming);
  // Main thread: the stream has ended with the latest request's text; its pending rest is parsed
  // once and the result passes the same rules.
  void complete();

  const MarkdownParses& parses() const { return parses_; }
  bool isParsing() const { return running_; }

 private:
  struct Job {
    std::int64_t ticket = 0;
    std::shared_ptr<const MarkdownParseRequest> request;  // shared: a reply's text is long
    bool completes = false;
  };
  // What the parses share, touched by one parse at a time.
  struct Work {
    std::optional<MarkdownStream> stream;
    MarkdownPreparation preparation = MarkdownPreparation::chat;
    MarkdownSegmenter segmenter;
  };

  MarkdownTextParser(Dispatch dispatch, Shown shown);
  void start(Job job);
  void finished(const Job& job, std::optional<MarkdownSegments> segments);
  static MarkdownSegments run(Work& work, const Job& job);

  Dispatch dispatch_;
  Shown shown_;
  MarkdownParses parses_;
  bool running_ = false;
  std::optional<Job> waiting_;
  std::shared_ptr<const MarkdownParseRequest> latestJobRequest_;
  std::shared_ptr<Work> work_ = std::make_shared<Work>();
};

}  // namespace vorla::app
