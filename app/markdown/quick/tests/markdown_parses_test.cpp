/*
 * Checks the way from a reply's text to segments on screen, from the bottom up. First comes the
 * cutting of a parsed document into narrow and wide segments, then the ticket rules that decide
 * which finished parse may still be shown, then the parser that joins both to two dispatchers. The
 * fixture's tests hold parses and deliveries back and release them by hand, which makes the order
 * of events exact. The last two tests use real threads and bound the cost of a long streamed reply
 * and of a pathological one.
 */
#include "app/markdown/quick/markdown_parses.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/markdown/markdown_preparation.hpp"
#include "app/markdown/quick/tests/markdown_test_support.hpp"

namespace vorla::app::markdown_parses_test {
namespace {

using testing::ManualExecutor;
using testing::offMain;
using testing::ThreadPerTask;

MarkdownParseRequest request(std::string text, double scale = 1.0,
                             MarkdownTextStyle style = MarkdownTextStyle::chat) {
  return {std::move(text), style, false, configFor(style, false, scale)};
}

// `count` United States flags in a row.
std::string flags(int count) {
  // A flag is two regional indicators of four bytes each, so flags(40) is 80 indicators in 320
  // bytes.
  std::string out;
  for (int i = 0; i < count; ++i) out += "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";
  return out;
}

// The kinds of each segment ("n" narrow, "w" wide).
std::string shape(const MarkdownSegments& segments) {
  std::string out;
  for (const MarkdownSegment& segment : segments) out += segment.isWide ? "w" : "n";
  return out;
}

// The lambda may capture `r` and `text` by reference because offMain joins its thread before it
// returns.
MarkdownSegments segmentsFor(const std::string& text, MarkdownTextStyle style) {
  const MarkdownParseRequest r = request(text, 1.0, style);
  return offMain([&] {
    return segmentsOf(markdownDocument(text, preparationFor(style, false)), style, r.config);
  });
}

TEST(MarkdownSegmentsTest, ChatCutsProseFromTablesAndCode) {
  struct Case {
    const char* text;
    MarkdownTextStyle style;
    const char* shape;
  };
  // Neighbouring blocks of the same width share a segment: two code blocks in a row give one "w",
  // and a heading with the list after it one "n". Paper and home put everything in a single wide
  // segment, and empty text gives no segment in either style tested.
  const Case cases[] = {
      {"P1\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nP2", MarkdownTextStyle::chat, "nwn"},
      {"```\na\n```\n\n```js\nb\n```\n", MarkdownTextStyle::chat, "w"},
      {"```\na\n```\n\nbetween\n\n```\nb\n```\n", MarkdownTextStyle::chat, "wnw"},
      {"    indented code\n\n| a |\n|---|\n| 1 |\n\n# Head\n\n- item", MarkdownTextStyle::chat, "wn"},
      {"P1\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nP2", MarkdownTextStyle::paper, "w"},
      {"P1\n\n```\nx\n```", MarkdownTextStyle::home, "w"},
      {"", MarkdownTextStyle::chat, ""},
      {"", MarkdownTextStyle::paper, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(segmentsFor(c.text, c.style)), c.shape) << c.text;
  EXPECT_EQ(kMarkdownProseMaxWidth, 660);
}

TEST(MarkdownSegmentsTest, EachSegmentHoldsItsOwnBlocks) {
  const MarkdownSegments segments = segmentsFor("P1\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nP2", MarkdownTextStyle::chat);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].document->plainText(), "P1");
  // A table reads as its cells with a tab between them and a newline after each row; the delimiter
  // row of dashes is not part of it.
  EXPECT_EQ(segments[1].document->plainText(), "a\tb\n1\t2\n");
  EXPECT_EQ(segments[2].document->plainText(), "P2");
}

TEST(MarkdownTicketsTest, OnlyLaterParsesOfTheLatestTextReachTheScreen) {
  struct Step {
    int ticket;
    bool shown;
  };
  struct Case {
    const char* name;
    std::vector<MarkdownParseRequest> submitted;  // in order, tickets 1, 2, ...
    std::vector<Step> finished;                   // in the order they finish
  };
  // A result may show if its ticket is later than the one last shown and its text is a beginning
  // of the latest text in the same style and config. "He" may thus appear while "Hello" is
  // awaited, but not once "Hello" has been shown. The beginning must also end between characters
  // as the reader sees them: 81 regional indicators end in half a flag that the latest text
  // completes, while 80 end between two flags.
  const Case cases[] = {
      {"the last finishing first is the only one shown",
       {request("He"), request("Hell"), request("Hello")},
       {{3, true}, {1, false}, {2, false}}},
      {"in order each shows in turn", {request("He"), request("Hell"), request("Hello")}, {{1, true}, {2, true}, {3, true}}},
      {"replaced by another text", {request("Hello wor"), request("Bye")}, {{1, false}, {2, true}}},
      {"a new text size", {request("Hel", 1.0), request("Hello", 1.3)}, {{1, false}, {2, true}}},
      {"another style", {request("Hel"), request("Hello", 1.0, MarkdownTextStyle::paper)}, {{1, false}, {2, true}}},
      {"a prefix that splits a character", {request("caf\xC3"), request("caf\xC3\xA9")}, {{1, false}, {2, true}}},
      {"a prefix that splits a cluster", {request("e"), request("e\xCC\x81")}, {{1, false}, {2, true}}},
      // Flags pair regional indicators from the run's start, however far back it begins.
      {"a prefix that splits a flag", {request(flags(40) + "\xF0\x9F\x87\xBA"), request(flags(41))},
       {{1, false}, {2, true}}},
      {"a prefix that ends between flags", {request(flags(40)), request(flags(41))}, {{1, true}, {2, true}}},
  };
  for (const Case& c : cases) {
    MarkdownParses parses;
    std::vector<std::int64_t> tickets;
    // The requests are all begun before any finishes, so each accept is judged against the last
    // one submitted.
    for (const auto& r : c.submitted) tickets.push_back(parses.begin(r));
    // Tickets count from 1 in a new MarkdownParses, which is why ticket n belongs to submitted[n -
    // 1] below.
    EXPECT_EQ(tickets.front(), 1) << c.name;
    for (const Step& step : c.finished) {
      EXPECT_EQ(parses.accept(step.ticket, c.submitted[static_cast<std::size_t>(step.ticket - 1)]), step.shown)
          << c.name << ", ticket " << step.ticket;
    }
  }
}

// `executor` holds the parses and `main` their deliveries, so nothing moves until a test releases
// it. `parser` is declared last because its initializer reads those two and its callback writes to
// `shownTexts`.
struct MarkdownTextParserTest : ::testing::Test {
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::vector<std::string> shownTexts;
  std::shared_ptr<MarkdownTextParser> parser = MarkdownTextParser::create(
      {executor, main}, [this](const MarkdownParseRequest& r, MarkdownSegments) { shownTexts.push_back(r.text); });

  // Runs the parse that is waiting and delivers its result.
  void finishOne() {
    // runNext joins the parse's thread, so the result is already waiting when `main` is drained.
    ASSERT_TRUE(executor->runNext());
    main->drain();
  }
};

TEST_F(MarkdownTextParserTest, RequestsWhileOneParseRunsMakeOneMoreParseOfTheNewest) {
  std::string text = "Reply";
  parser->submit(request(text), true);
  // `text` grows by one word a turn and request takes a copy, so the ten requests differ and
  // `text` ends as the newest.
  for (int i = 0; i < 10; ++i) parser->submit(request(text += " more"), true);
  // Only the first request was dispatched; the ten later ones wait in the parser, where the newest
  // replaces the others.
  EXPECT_EQ(executor->pending(), 1u);
  finishOne();
  EXPECT_EQ(executor->pending(), 1u);
  finishOne();
  EXPECT_EQ(executor->pending(), 0u);
  EXPECT_EQ(shownTexts, (std::vector<std::string>{"Reply", text}));
  // These are ticket numbers, not counts of parses: eleven requests took tickets 1 to 11, but only
  // the first and the last were parsed.
  EXPECT_EQ(parser->parses().started(), 11);
  EXPECT_EQ(parser->parses().shown(), 11);
}

TEST_F(MarkdownTextParserTest, AReplacedTextsResultIsDroppedAndTheNewOneShown) {
  parser->submit(request("Hello wor"), true);
  parser->submit(request("Bye"), false);
  finishOne();
  // "Hello wor" is no beginning of "Bye", so its result is dropped on delivery.
  EXPECT_TRUE(shownTexts.empty());
  finishOne();
  EXPECT_EQ(shownTexts, std::vector<std::string>{"Bye"});
}

TEST_F(MarkdownTextParserTest, AResultThatEndsAfterTheViewIsGoneChangesNothing) {
  parser->submit(request("Hello"), false);
  // The parse is still queued in the executor, so it runs and is delivered after the fixture has
  // let go of the parser.
  parser.reset();
  ASSERT_TRUE(executor->runNext());
  main->drain();
  EXPECT_TRUE(shownTexts.empty());
}

// A long reply: prose, lists, a table and code, repeated.
std::string longReply(std::size_t size) {
  // The loop below adds whole units, so the result ends with a finished block and may exceed
  // `size` by less than one unit.
  const std::string unit =
      "## Part\n\nSome *prose* with a [link](https://example.com/a) and `code`, more words to fill the line.\n\n"
      "- one\n- two with **bold**\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```cpp\nint x = 1;\n```\n\n"
      "> a quote \\(x^2\\)\n\n";
  std::string text;
  while (text.size() < size) text += unit;
  return text;
}

// Requests come faster than parses: the parser runs on the Default pool while the main thread
// takes whatever has finished between requests.
TEST(MarkdownParseCostThreads, AStreamedReplyParsesLinearlyAndEndsAsTheOneShotDocument) {
  const std::string text = longReply(200 * 1024);
  auto main = std::make_shared<platform::ManualDispatcher>();
  MarkdownSegments last;
  auto parser = MarkdownTextParser::create({platform::Dispatchers::defaultDispatcher(), main},
                                           [&](const MarkdownParseRequest&, MarkdownSegments s) { last = std::move(s); });
  // The counter is a running total, so only the difference from here on belongs to this reply.
  const auto before = platform::markdownBytesParsed();
  // Built once and reused, so that the config is not made again for over ten thousand requests.
  MarkdownParseRequest growing = request("");
  // The bound lets `end` pass the size once, and min cuts it back: with 50 bytes the ends are 20,
  // 40 and 60, the last giving all 50.
  for (std::size_t end = 20; end < text.size() + 20; end += 20) {
    growing.text.assign(text, 0, std::min(end, text.size()));
    parser->submit(growing, true);
    main->drain();
  }
  parser->complete();
  ASSERT_TRUE(main->drainUntil([&] { return !parser->isParsing(); }, std::chrono::seconds(60)));
  // The limit is four times the reply's nominal size. Parsing every 20-byte step from the start
  // would come to about a gigabyte.
  EXPECT_LE(platform::markdownBytesParsed() - before, 800u * 1024u);

  std::vector<platform::MarkdownNodePtr> blocks;
  // The segments' source blocks, joined in order, must make up the whole tree again.
  // describeBlocks includes source positions, so blocks kept from earlier parses must also have
  // the right lines and columns.
  for (const MarkdownSegment& segment : last) {
    for (const auto& block : segment.source->children) blocks.push_back(block);
  }
  const std::string streamed = testing::describeBlocks(*platform::documentOf(blocks));
  const std::string whole =
      offMain([&] { return testing::describeBlocks(*markdownDocument(text, MarkdownPreparation::chat)); });
  EXPECT_EQ(streamed, whole);
}

TEST(MarkdownParseCostTest, APathologicalReplyShowsAsPlainText) {
  // The six bytes open an image and a link that never close properly, repeated 51200 times.
  std::string text;
  while (text.size() < 300 * 1024) text += "![[]()";
  auto main = std::make_shared<platform::ManualDispatcher>();
  MarkdownSegments last;
  auto parser = MarkdownTextParser::create({std::make_shared<ThreadPerTask>(), main},
                                           [&](const MarkdownParseRequest&, MarkdownSegments s) { last = std::move(s); });
  // ThreadPerTask joins its thread inside dispatch, so the parse has ended when submit returns and
  // one drain delivers it.
  parser->submit(request(text), false);
  main->drain();
  ASSERT_EQ(last.size(), 1u);
  ASSERT_EQ(last[0].document->blocks.size(), 1u);
  const MarkdownRenderBlock& block = *last[0].document->blocks[0];
  EXPECT_EQ(block.kind, MarkdownBlockKind::paragraph);
  ASSERT_EQ(block.runs.size(), 1u);
  // No style bits and no link: the text was not read as Markdown.
  EXPECT_EQ(block.runs[0].styles, 0u);
  EXPECT_TRUE(block.runs[0].link.empty());
}

}  // namespace
}  // namespace vorla::app::markdown_parses_test
