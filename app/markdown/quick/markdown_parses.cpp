/*
 * Parses a view's growing text on the parsing dispatcher and decides on the main one which
 * finished result is shown. submit and complete take a ticket from MarkdownParses, then start the
 * job or leave it in the single waiting slot. The task started runs the stream and then the
 * segmenter, and its result comes back to finished, which asks accept, hands the segments on and
 * starts the waiting job. Stream and segmenter sit in a shared Work without a lock, so the
 * one-job-at-a-time rule that running_ keeps is what protects them.
 */
#include "app/markdown/quick/markdown_parses.hpp"

#include <algorithm>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/text/graphemes.hpp"

namespace vorla::app {

using platform::MarkdownNodePtr;

namespace {

// Grapheme clusters are short: the break at an offset is decided by what stands right around it,
// except in a run of regional indicators (flags pair up from the run's start), which the window
// takes whole.
constexpr std::size_t kBoundaryContextBefore = 64;
constexpr std::size_t kBoundaryContextAfter = 32;

bool isRegionalIndicatorAt(std::string_view text, std::size_t at) {
  return at + 4 <= text.size() && text.compare(at, 3, "\xF0\x9F\x87") == 0 &&
         static_cast<unsigned char>(text[at + 3]) >= 0xA6 && static_cast<unsigned char>(text[at + 3]) <= 0xBF;
}

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Runs the grapheme rules on a window alone, so a long reply does not make the check slower. For
// at = 1000 the window is bytes 936 to 1032, each end moved outward to a whole code point; the
// boundaries found are relative to its start, so 64 is looked up.
bool isGraphemeBoundary(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return true;
  if (isUtf8Continuation(text[at])) return false;
  std::size_t from = at > kBoundaryContextBefore ? at - kBoundaryContextBefore : 0;
  while (from > 0 && isUtf8Continuation(text[from])) --from;
  while (from >= 4 && isRegionalIndicatorAt(text, from - 4)) from -= 4;
  std::size_t to = std::min(text.size(), at + kBoundaryContextAfter);
  while (to < text.size() && isUtf8Continuation(text[to])) ++to;
  const std::vector<std::size_t> boundaries = platform::graphemeBoundaries(text.substr(from, to - from));
  return std::binary_search(boundaries.begin(), boundaries.end(), at - from);
}

}  // namespace

// An "e" is refused while the text goes on with a combining accent, since the two form one
// character; a prefix equal to the whole text passes.
bool isWholeCharacterPrefix(std::string_view prefix, std::string_view text) {
  if (prefix.size() > text.size() || text.compare(0, prefix.size(), prefix) != 0) return false;
  return isGraphemeBoundary(text, prefix.size());
}

MarkdownPreparation preparationFor(MarkdownTextStyle style, bool linksAddresses) {
  if (linksAddresses) return MarkdownPreparation::addresses;
  return style == MarkdownTextStyle::chat ? MarkdownPreparation::chat : MarkdownPreparation::plain;
}

MarkdownSegments segmentsOf(const MarkdownNodePtr& document, MarkdownTextStyle style,
                            const MarkdownRenderConfig& config) {
  return MarkdownSegmenter().update(document, style, config);
}

MarkdownSegments MarkdownSegmenter::update(const MarkdownNodePtr& document, MarkdownTextStyle style,
                                           const MarkdownRenderConfig& config) {
  const platform::MarkdownChildren& blocks = platform::topLevelBlocks(*document);
  // renderBlocksOf takes the citation flag and nothing else of the configuration, so other changes
  // to it keep the cached blocks. style_ starts empty, which sends the first call through here.
  if (style_ != style || citations_ != config.citations.enabled) {
    blocks_.clear();
    rendered_.clear();
    segments_.clear();
    runs_.clear();
    style_ = style;
    citations_ = config.citations.enabled;
  }
  // The first top-level block that is not the one of the last document.
  std::size_t same = 0;
  while (same < blocks.size() && same < blocks_.size() && blocks[same] == blocks_[same]) ++same;
  blocks_.resize(same);
  rendered_.resize(same);
  for (std::size_t i = same; i < blocks.size(); ++i) {
    blocks_.push_back(blocks[i]);
    rendered_.push_back(renderBlocksOf(*blocks[i], citations_));
  }
  auto documentOfRun = [&](std::size_t begin, std::size_t end) {
    auto out = std::make_shared<MarkdownRenderDocument>();
    for (std::size_t i = begin; i < end; ++i) out->blocks.insert(out->blocks.end(), rendered_[i].begin(), rendered_[i].end());
    return out;
  };

  if (style != MarkdownTextStyle::chat) {
    segments_.clear();
    runs_.clear();
    if (!blocks.empty()) {
      segments_.push_back({documentOfRun(0, blocks.size()), document, true});
      runs_.push_back({0, blocks.size()});
    }
    return segments_;
  }
  auto isWide = [&](std::size_t i) { return platform::isTable(*blocks_[i]) || platform::isCodeBlock(*blocks_[i]); };
  // Runs that end before the first change stay, unless the changed block may still join them.
  std::size_t kept = 0;
  while (kept < runs_.size() && runs_[kept].end <= same) ++kept;
  // With prose in run [0,2), a table in [2,3) and same = 3, new prose at block 3 leaves both runs
  // alone; a second table there reopens [2,3), because neighbouring wide blocks share one segment.
  if (kept > 0 && runs_[kept - 1].end == same && same < blocks_.size() && isWide(same) == segments_[kept - 1].isWide) {
    --kept;
  }
  runs_.resize(kept);
  segments_.resize(kept);
  std::size_t begin = kept > 0 ? runs_.back().end : 0;
  while (begin < blocks_.size()) {
    const bool wide = isWide(begin);
    std::size_t end = begin + 1;
    while (end < blocks_.size() && isWide(end) == wide) ++end;
    std::vector<MarkdownNodePtr> run(blocks_.begin() + static_cast<std::ptrdiff_t>(begin),
                                     blocks_.begin() + static_cast<std::ptrdiff_t>(end));
    segments_.push_back({documentOfRun(begin, end), platform::documentOf(std::move(run)), wide});
    runs_.push_back({begin, end});
    begin = end;
  }
  return segments_;
}

std::int64_t MarkdownParses::begin(const MarkdownParseRequest& request) {
  return begin(std::make_shared<const MarkdownParseRequest>(request));
}

std::int64_t MarkdownParses::begin(std::shared_ptr<const MarkdownParseRequest> request) {
  latest_ = std::move(request);
  return ++started_;
}

// Judges a result against the latest request, not the one current when it started. If "Hello" was
// submitted while "Hel" was being parsed, "Hel" still passes; had the text become "Bye", it would
// be refused. A refusal leaves shown_ as it was.
bool MarkdownParses::accept(std::int64_t ticket, const MarkdownParseRequest& request) {
  if (shown_ >= ticket) return false;
  if (!latest_) return false;
  if (latest_->style != request.style) return false;
  if (latest_->linksAddresses != request.linksAddresses) return false;
  if (!(latest_->config == request.config)) return false;
  if (!isWholeCharacterPrefix(request.text, latest_->text)) return false;
  shown_ = ticket;
  return true;
}

// start calls weak_from_this, which yields a usable pointer only for an object owned by a
// shared_ptr; the private constructor forces creation through here.
std::shared_ptr<MarkdownTextParser> MarkdownTextParser::create(Dispatch dispatch, Shown shown) {
  return std::shared_ptr<MarkdownTextParser>(new MarkdownTextParser(std::move(dispatch), std::move(shown)));
}

MarkdownTextParser::MarkdownTextParser(Dispatch dispatch, Shown shown)
    : dispatch_(std::move(dispatch)), shown_(std::move(shown)) {}

void MarkdownTextParser::submit(MarkdownParseRequest request, bool streaming) {
  auto shared = std::make_shared<const MarkdownParseRequest>(std::move(request));
  latestJobRequest_ = shared;
  // With ticket 1 running, ticket 2 waits; ticket 3 then overwrites it, so just 1 and 3 are
  // parsed.
  Job job{parses_.begin(shared), shared, !streaming};
  if (running_) {
    waiting_ = std::move(job);
    return;
  }
  start(std::move(job));
}

void MarkdownTextParser::complete() {
  if (!latestJobRequest_) return;
  // The same request goes in under a new ticket, because accept refuses one that is already shown.
  // A waiting job can be replaced: it carries this very request.
  Job job{parses_.begin(latestJobRequest_), latestJobRequest_, true};
  if (running_) {
    waiting_ = std::move(job);
    return;
  }
  start(std::move(job));
}

void MarkdownTextParser::start(Job job) {
  running_ = true;
  std::weak_ptr<MarkdownTextParser> weak = weak_from_this();
  std::shared_ptr<platform::MainDispatcher> main = dispatch_.main;
  // The task owns the work but holds the parser weakly, so it can outlive the parser; main is
  // copied out beforehand because the parser may be gone when the result is ready.
  dispatch_.parsing->dispatch([work = work_, job = std::move(job), weak, main] {
    std::optional<MarkdownSegments> segments;
    platform::runGuarded([&] { segments = run(*work, job); });
    // A parse that failed leaves nothing half-updated behind for the next one.
    if (!segments) work->stream.reset();
    // Posted with or without segments: finished is what clears running_, and without that call
    // later jobs would stay in waiting_.
    main->dispatch([weak, job, segments = std::move(segments)]() mutable {
      if (auto self = weak.lock()) self->finished(job, std::move(segments));
    });
  });
}

MarkdownSegments MarkdownTextParser::run(Work& work, const Job& job) {
  const MarkdownParseRequest& request = *job.request;
  const MarkdownPreparation preparation = preparationFor(request.style, request.linksAddresses);
  // paper and home share a preparation when the address flag is the same, so switching between
  // them keeps the stream.
  if (!work.stream || work.preparation != preparation) {
    work.stream.emplace(preparation);
    work.preparation = preparation;
  }
  MarkdownNodePtr document = work.stream->update(request.text);
  if (job.completes) document = work.stream->complete();
  return work.segmenter.update(document, request.style, request.config);
}

void MarkdownTextParser::finished(const Job& job, std::optional<MarkdownSegments> segments) {
  running_ = false;
  if (segments && parses_.accept(job.ticket, *job.request)) shown_(*job.request, std::move(*segments));
  if (waiting_) {
    Job next = std::move(*waiting_);
    waiting_.reset();
    start(std::move(next));
  }
}

}  // namespace vorla::app
