// The composer's mentions and suggestions, edits of a draft the chat has left, and the model
// picker, gate and choices.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/text/tests/search_spellings.hpp"
#include "platform/text/utf16.hpp"
#include "shared/sharedviewmodel/chat/chat_composer.hpp"
#include "shared/sharedviewmodel/chat/chat_model_selection.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"

namespace vorla::sharedviewmodel::chat_composer_test {
namespace {

using model::DraftToolMention;
using model::ToolCapability;

// Notes each request to prepare a turn instead of carrying it out. The rest, such as the draft's
// conversation id, is still the real TurnWarmup.
class RecordingWarmup final : public TurnWarmup {
 public:
  using TurnWarmup::TurnWarmup;
  // The `force` flag of each call, in order, so both the number of calls and their kind can be
  // checked.
  std::vector<bool> calls;
  void prepareTurn(bool force) override { calls.push_back(force); }
};

ToolCapability capability(std::string id, std::string name) { return ToolCapability{std::move(id), std::move(name), ""}; }

// The id "search" does not hold "we" while the name does, so the query "@we" finds this tool by
// its name and not by its id.
const ToolCapability WEB = capability("search", "Web search");
const ToolCapability NOTES = capability("notes", "Notes");

// Keeps the order, since the tests check the order of suggestions as well as their content.
std::vector<std::string> names(const std::vector<ToolCapability>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.name);
  return out;
}

class ChatComposerTest : public ::testing::Test {
 protected:
  ChatComposerTest() {
    // Holds every id of the list below, so each tool can be selected until a test erases one.
    // Suggestions come from the state's list instead.
    repo->offered = {"search", "notes", "weather", "answer", "power", "tweets", "weekly", "newest", "calendar"};
    ChatUiState initial;
    // Seven of the nine names hold "we" in some case, one more than is ever suggested; "Notes" and
    // "Calendar" do not. The order matters, as suggestions follow it.
    initial.editRest().toolCapabilities = {WEB,
                                           capability("weather", "Weather"),
                                           NOTES,
                                           capability("answer", "Answer"),
                                           capability("power", "Power tools"),
                                           capability("tweets", "Tweets"),
                                           capability("weekly", "WEEKLY plan"),
                                           capability("newest", "Newest"),
                                           capability("calendar", "Calendar")};
    state.set(initial);
  }

  // Changes the state behind the composer's back: nothing is recomputed and no warmup is asked
  // for. A test that needs suggestions for the new text calls `setInputText` or `setInputCursor`
  // afterwards.
  void setState(const std::function<void(ChatUiState&)>& change) {
    ChatUiState s = state.value();
    change(s);
    state.set(s);
  }

  std::shared_ptr<chat::ComposerChatRepo> repo = std::make_shared<chat::ComposerChatRepo>();
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<RecordingWarmup> warmup =
      std::make_shared<RecordingWarmup>(repo, scope, [] { return std::int64_t{0}; }, state);
  // Comes last because it is built from the repository, the warmup and the state above it.
  ChatComposer composer{repo, warmup, state};
};

TEST_F(ChatComposerTest, SuggestsAtMostSixNamesHoldingTheQueryInAnyCase) {
  composer.setInputText("Look up @we", 11);
  // "Answer", "Power tools" and "Tweets" match in the middle of a word. "Newest" matches too but
  // is the seventh, so it is cut off.
  EXPECT_EQ(names(state.value().mentionSuggestions),
            (std::vector<std::string>{"Web search", "Weather", "Answer", "Power tools", "Tweets", "WEEKLY plan"}));
  EXPECT_TRUE(state.value().selectedCapabilities.empty());

  // An "@" right after a letter, as in a mail address, does not begin a query.
  composer.setInputText("a@we", 4);
  EXPECT_TRUE(state.value().mentionSuggestions.empty());
  composer.setInputText("Look up @NOTE", 13);
  EXPECT_EQ(names(state.value().mentionSuggestions), std::vector<std::string>{"Notes"});
  // The cursor at 3 stands before the "@", so there is no query although the text holds one.
  composer.setInputText("Look up @we", 3);
  EXPECT_TRUE(state.value().mentionSuggestions.empty());
}

// A tool is suggested for its name written another way; a bare "@" offers every tool.
TEST_F(ChatComposerTest, SuggestsANameForTheSameWordWrittenAnotherWay) {
  for (const auto& spelling : platform::testing::searchSpellings()) {
    SCOPED_TRACE(spelling.name);
    // The list now has this one tool, whose id "tool" is not among the offered ones. It is still
    // suggested: the offer is checked on selection.
    setState([&](ChatUiState& s) { s.editRest().toolCapabilities = {capability("tool", spelling.stored)}; });
    const std::string text = "Ask @" + spelling.typed;
    // The cursor goes to the end counted in UTF-16 units; the byte length would be too large for
    // names that are not plain ASCII.
    composer.setInputText(text, static_cast<std::int32_t>(platform::utf16Length(text)));
    EXPECT_EQ(names(state.value().mentionSuggestions),
              spelling.found ? std::vector<std::string>{spelling.stored} : std::vector<std::string>{});
  }
  composer.setInputText("Ask @", 5);
  // One suggestion, because the loop left a single tool in the list.
  EXPECT_EQ(state.value().mentionSuggestions.size(), 1u);
}

TEST_F(ChatComposerTest, ChoosingASuggestionReplacesTheQueryWithAMention) {
  composer.setInputText("Look up @we", 11);
  composer.selectCapability(WEB, false);
  const ChatUiState s = state.value();
  EXPECT_EQ(s.inputText, "Look up @Web search ");
  EXPECT_EQ(s.inputCursor, 20);
  // "Look up " takes 8 units, so the "@" is at 8, and "@Web search" is 11 long: the range is 8 to
  // 19 with the end excluded. The space added after it puts the cursor at 20.
  EXPECT_EQ(s.draftMentions, (std::vector<DraftToolMention>{{WEB, 8, 19}}));
  EXPECT_EQ(names(s.selectedCapabilities), std::vector<std::string>{"Web search"});
  // A second mention of the same tool is kept; the selection lists it once.
  composer.setInputText(s.inputText + "@web", 24);
  composer.selectCapability(WEB, false);
  EXPECT_EQ(state.value().draftMentions.size(), 2U);
  EXPECT_EQ(names(state.value().selectedCapabilities), std::vector<std::string>{"Web search"});
}

TEST_F(ChatComposerTest, PositionsCountUtf16Units) {
  // The emoji is two units and the space one, so the "@" is at 3 and the query ends at 6. Counted
  // in bytes the "@" would be at 5, and counted in characters at 2.
  composer.setInputText("\U0001F600 @we", 6);
  EXPECT_FALSE(state.value().mentionSuggestions.empty());
  composer.selectCapability(WEB, false);
  EXPECT_EQ(state.value().inputText, "\U0001F600 @Web search ");
  EXPECT_EQ(state.value().draftMentions, (std::vector<DraftToolMention>{{WEB, 3, 14}}));
  EXPECT_EQ(state.value().inputCursor, 15);
}

TEST_F(ChatComposerTest, NoSuggestionsWithTheCursorAtOrInsideAMention) {
  setState([](ChatUiState& s) {
    s.inputText = "@a @Web search ";
    s.draftMentions = {{WEB, 3, 14}};
    s.selectedCapabilities = {WEB};
  });
  // The start, the middle and the end of the range 3 to 14: all three belong to the finished
  // mention, so none opens a query.
  for (std::int32_t cursor : {3, 8, 14}) {
    composer.setInputCursor(cursor);
    EXPECT_TRUE(state.value().mentionSuggestions.empty()) << cursor;
  }
  // Here the cursor ends the plain text "@a", which is a query of its own beside the mention.
  composer.setInputCursor(2);
  EXPECT_FALSE(state.value().mentionSuggestions.empty());
}

TEST_F(ChatComposerTest, AppendingAddsAMentionAtTheEnd) {
  // A space is put before the mention only where it is needed: after "Hello", but not after "Hello
  // ", at the start of an empty draft, or after an ideographic space, which counts as white space
  // too.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Hello", "Hello @Notes "}, {"Hello ", "Hello @Notes "}, {"", "@Notes "}, {"Hi\u3000", "Hi\u3000@Notes "}};
  for (const auto& [before, after] : cases) {
    // The mention of the previous case has to go first, since appending a tool that is already
    // selected does nothing.
    setState([&](ChatUiState& s) {
      s.inputText = before;
      s.draftMentions.clear();
      s.selectedCapabilities.clear();
    });
    composer.selectCapability(NOTES, true);
    EXPECT_EQ(state.value().inputText, after) << before;
    EXPECT_EQ(state.value().inputCursor, static_cast<std::int32_t>(platform::utf16Length(after))) << before;
  }
  const ChatUiState once = state.value();
  // Unlike a typed query, which may mention the same tool twice, appending is ignored when the
  // tool is selected. Comparing the whole state shows that the text and the cursor stay too.
  composer.selectCapability(NOTES, true);
  EXPECT_EQ(state.value(), once);
}

TEST_F(ChatComposerTest, UnofferedOrSeventhCapabilityChangesNothing) {
  composer.setInputText("Look up @we", 11);
  const ChatUiState before = state.value();
  // The tool is withdrawn while its suggestion is still shown, so the check has to be made again
  // on selection.
  repo->offered.erase("search");
  composer.selectCapability(WEB, false);
  EXPECT_EQ(state.value(), before);

  repo->offered.insert("search");
  setState([](ChatUiState& s) {
    s.inputText = "@we";
    s.inputCursor = 3;
    // Six tools are selected, which is the limit. "@we" then gives no suggestions, and a direct
    // selection changes nothing either.
    for (int i = 0; i < 6; ++i) s.selectedCapabilities.push_back(capability("c" + std::to_string(i), "C"));
  });
  composer.setInputCursor(3);
  EXPECT_TRUE(state.value().mentionSuggestions.empty());
  const ChatUiState full = state.value();
  composer.selectCapability(WEB, false);
  EXPECT_EQ(state.value(), full);
}

TEST_F(ChatComposerTest, EditingOrRemovingAMentionDeselectsIt) {
  composer.setInputText("Look up @we", 11);
  composer.selectCapability(WEB, false);
  // The edit falls inside the range 8 to 19, so the text no longer spells the mention. The words
  // stay as plain text and the tool is dropped from the selection.
  composer.setInputText("Look up @Wb search ", 11);
  EXPECT_TRUE(state.value().draftMentions.empty());
  EXPECT_TRUE(state.value().selectedCapabilities.empty());

  composer.setInputText("@we", 3);
  composer.selectCapability(WEB, false);
  composer.removeCapability("search");
  // Removing the tool takes away the mention, not the words the user sees.
  EXPECT_EQ(state.value().inputText, "@Web search ");
  EXPECT_TRUE(state.value().draftMentions.empty());
  EXPECT_TRUE(state.value().selectedCapabilities.empty());
}

TEST_F(ChatComposerTest, OnlyChangedTextWarmsUpButTheCursorIsAlwaysClamped) {
  composer.setInputText("Hi", 2);
  // One call, with `force` false. Setting the same text again below adds no other, even though the
  // cursor moves.
  EXPECT_EQ(warmup->calls, std::vector<bool>{false});
  composer.setInputText("Hi", 99);
  EXPECT_EQ(warmup->calls.size(), 1U);
  EXPECT_EQ(state.value().inputCursor, 2);
  // Positions are held between 0 and the length of the text: 99 becomes 2 and -4 becomes 0.
  composer.setInputText("Hi", -4);
  EXPECT_EQ(state.value().inputCursor, 0);
  EXPECT_FALSE(warmup->draftConversationId().empty());
}

// An edit of a field that still showed a draft the chat had left (a send cleared it, another
// draft took its place): the chat's draft stays and takes what was typed at its caret; nothing
// of the text the field showed comes back. An edit of the draft the chat holds is taken whole.
TEST_F(ChatComposerTest, AnEditOfADraftTheChatLeftGoesIntoTheChatsDraftAtItsCaret) {
  // `draft` and `caret` are what the chat holds; `base`, `edited` and `editCaret` describe the
  // field. `onBase` is the expected result of `applyEdit`: true when the field showed the chat's
  // own draft and the edit is taken whole, false when only the typed part is carried over.
  struct Case {
    const char* name;
    std::string draft;  // the chat's
    std::int32_t caret;
    std::string base;  // what the field showed
    std::string edited;
    std::int32_t editCaret;
    bool onBase;
    std::string text;
    std::int32_t cursor;
  };
  // For "another draft", "Hello" and "HelloN" differ by "N", which goes into "abcd" at 2 and gives
  // "abNcd" with the cursor at 3. A deletion has no typed part, so nothing is added. The neighbour
  // cases need whole characters: "è" is C3 A8 and "é" is C3 A9 in UTF-8, so after typing "é"
  // before "è" a comparison by bytes would skip the shared C3 and take A9 C3, which is no letter.
  const std::vector<Case> cases = {
      {"the draft the field showed", "Hello", 5, "Hello", "Hello!", 6, true, "Hello!", 6},
      {"a send cleared it", "", 0, "Hello", "HelloN", 6, false, "N", 1},
      {"two characters at once", "", 0, "Hello", "Hello, ", 7, false, ", ", 2},
      {"typed over a selection", "", 0, "Hello", "N", 1, false, "N", 1},
      {"typed in its middle", "", 0, "Hello", "HeXllo", 3, false, "X", 1},
      {"a deletion", "", 0, "Hello", "Hell", 4, false, "", 0},
      {"another draft, its caret inside", "abcd", 2, "Hello", "HelloN", 6, false, "abNcd", 3},
      {"an accent typed over another", "x", 1, "\u00e9", "\u00e8", 1, false, "x\u00e8", 2},
      {"after an emoji (two UTF-16 units)", "\U0001F600", 2, "a", "ab", 2, false, "\U0001F600b", 3},
      // A letter typed before one that shares its leading byte: only the typed letter.
      {"a Latin-1 letter before its neighbour", "", 0, "\u00e8", "\u00e9\u00e8", 1, false, "\u00e9", 1},
      {"a Greek letter before its neighbour", "", 0, "a\u03b2", "a\u03b1\u03b2", 2, false, "\u03b1", 1},
      {"a Cyrillic letter before its neighbour", "", 0, "a\u043f", "a\u043e\u043f", 2, false, "\u043e", 1},
      {"a CJK letter before its neighbour", "x", 1, "a\u4e2d", "a\u4e30\u4e2d", 2, false, "x\u4e30", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the chat's draft and caret, so no case depends on the one before it.
    composer.setInputText(c.draft, c.caret);
    EXPECT_EQ(composer.applyEdit(c.base, c.edited, c.editCaret), c.onBase);
    EXPECT_EQ(state.value().inputText, c.text);
    EXPECT_EQ(state.value().inputCursor, c.cursor);
  }

  // A mention of the chat's draft stays where it is.
  composer.setInputText("@we", 3);
  composer.selectCapability(WEB, false);
  ASSERT_EQ(state.value().inputText, "@Web search ");
  // The field showed an empty draft, so "x" goes in at the caret, 12, after the space. The mention
  // ends at 11 and keeps its range.
  EXPECT_FALSE(composer.applyEdit("", "x", 1));
  EXPECT_EQ(state.value().inputText, "@Web search x");
  EXPECT_EQ(state.value().draftMentions, (std::vector<DraftToolMention>{{WEB, 0, 11}}));
  EXPECT_EQ(names(state.value().selectedCapabilities), std::vector<std::string>{"Web search"});
}

// The model picker, gate and choices.

inference::ModelVariant variant(std::string id, std::optional<inference::ModelBrand> brand = std::nullopt) {
  // The brand is left empty unless given, which keeps the variant clear of the picker's rule for
  // Google models.
  inference::ModelVariant v;
  v.id = id;
  v.displayName = "Model " + id;
  v.brand = brand;
  v.source = inference::ModelSource::System{};
  return v;
}

class ChatModelSelectionTest : public ::testing::Test {
 protected:
  ChatModelSelectionTest() {
    // None of the three is installed or active at first. "a" is the recommended one, and "g" is
    // there for the brand rule.
    catalogue->variants = {variant("a"), variant("b"), variant("g", inference::ModelBrand::GOOGLE)};
    catalogue->recommendationValue.compatible = catalogue->variants;
    catalogue->recommendationValue.recommended = catalogue->variants[0];
  }
  // Waits without cancelling, so a test that blocks a choice has to release it before it ends, or
  // the join would not return.
  ~ChatModelSelectionTest() override { scope.join(); }

  std::shared_ptr<inference::ChoiceCatalogue> catalogue = std::make_shared<inference::ChoiceCatalogue>();
  std::shared_ptr<services::ThinkingSettings> settings = std::make_shared<services::ThinkingSettings>();
  model::ToastManager toasts;
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  platform::Scope scope = platform::Scope::create();
  // Declared last, so everything it is given exists before it and is destroyed after it.
  ChatModelSelection selection{catalogue, settings, toasts, scope, state};
};

TEST_F(ChatModelSelectionTest, GateShowsWhileTheRecommendedModelIsMissingUntilDismissed) {
  selection.refresh();
  EXPECT_TRUE(state.value().rest().isModelMissing);
  EXPECT_TRUE(state.value().rest().showModelGate);
  selection.dismissModelGate();
  // A refresh works the gate out again, so this shows that the dismissal is remembered while the
  // model still counts as missing.
  selection.refresh();
  EXPECT_TRUE(state.value().rest().isModelMissing);
  EXPECT_FALSE(state.value().rest().showModelGate);

  // A completed download is enough to end the missing state; the catalogue's `present` set is
  // still empty here.
  catalogue->download.set(inference::download_state::Completed{});
  selection.refresh();
  EXPECT_FALSE(state.value().rest().isModelMissing);
}

TEST_F(ChatModelSelectionTest, DownloadFractionIsLimitedAndZeroWithoutATotal) {
  struct Case {
    inference::DownloadState download;
    float fraction;
    bool downloading;
  };
  // With a total of 0 the fraction is 0 rather than a division by zero; 9 of 5 would be 1.8 and is
  // held at 1. A paused download shows 0 and not 0.25, as it does not count as downloading.
  const std::vector<Case> cases{{inference::download_state::Downloading{5, 0}, 0.0F, true},
                                {inference::download_state::Downloading{9, 5}, 1.0F, true},
                                {inference::download_state::Downloading{1, 4}, 0.25F, true},
                                {inference::download_state::Paused{1, 4}, 0.0F, false}};
  for (const auto& c : cases) {
    catalogue->download.set(c.download);
    selection.refresh();
    EXPECT_EQ(state.value().rest().gateDownloadFraction, c.fraction) << platform::toText(c.download);
    EXPECT_EQ(state.value().rest().isGateDownloading, c.downloading) << platform::toText(c.download);
  }
}

TEST_F(ChatModelSelectionTest, PickerListsAGoogleVariantOnlyOnceItIsInUse) {
  catalogue->present = {"a"};
  catalogue->active.set(catalogue->variants[0]);
  selection.refresh();
  std::vector<std::string> ids;
  const auto shown = state.value();
  for (const auto& o : shown.rest().modelOptions) ids.push_back(o.id);
  // "g" is in the catalogue and compatible, yet it is left out because it is neither active nor
  // being downloaded.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(state.value().rest().modelOptions[0].isActive);
  EXPECT_TRUE(state.value().rest().modelOptions[0].isInstalled);
  EXPECT_FALSE(state.value().rest().modelOptions[1].isInstalled);
  EXPECT_EQ(state.value().rest().modelName, "Model a");

  // Downloading counts as use, so the third option appears even though the variant is not
  // installed.
  catalogue->downloading.set(catalogue->variants[2]);
  selection.refresh();
  ASSERT_EQ(state.value().rest().modelOptions.size(), 3U);
}

// Adds nothing to the fixture; it gives the test with overlapping choices a suite name of its own.
class ChatModelSelectionThreads : public ChatModelSelectionTest {};

TEST_F(ChatModelSelectionThreads, OnlyTheLatestChoiceClearsLoading) {
  // The release promises hold each choice inside the catalogue, and the entered ones tell the test
  // that it got there. A promise can be set only once, so each variant may be chosen once in this
  // test.
  std::promise<void> releaseA;
  std::promise<void> releaseB;
  std::promise<void> enteredA;
  std::promise<void> enteredB;
  std::shared_future<void> goA = releaseA.get_future().share();
  std::shared_future<void> goB = releaseB.get_future().share();
  // Both are installed, so neither choice turns into a download.
  catalogue->present = {"a", "b"};
  catalogue->onSetActive = [&](const inference::ModelVariant& v) {
    if (v.id == "a") {
      enteredA.set_value();
      goA.wait();
    } else {
      enteredB.set_value();
      goB.wait();
    }
  };
  selection.selectModel("a");
  // Waiting until "a" is inside the catalogue before choosing "b" fixes the order of the two
  // choices and makes sure that they overlap.
  enteredA.get_future().wait();
  selection.selectModel("b");
  enteredB.get_future().wait();
  EXPECT_TRUE(state.value().rest().isModelLoading);
  releaseA.set_value();
  // A's choice ends with a refresh naming A.
  while (state.value().rest().modelName != "Model a") std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The older choice has finished and even put its name in the state, but "b" is still loading, so
  // the flag must stay up.
  EXPECT_TRUE(state.value().rest().isModelLoading);
  releaseB.set_value();
  scope.join();
  EXPECT_FALSE(state.value().rest().isModelLoading);
  // "b" was released last, so its variant and name are the ones that remain.
  EXPECT_EQ(state.value().rest().modelName, "Model b");
}

TEST_F(ChatModelSelectionTest, MissingVariantIsDownloadedAndAFailedChoiceClearsLoading) {
  selection.selectModel("unknown");
  selection.selectModel("b");
  scope.join();
  // The unknown id is ignored, while "b" is known but not installed and so is downloaded.
  EXPECT_EQ(catalogue->downloadsStarted, std::set<std::string>{"b"});

  // The scope's supervisor reports the failure, possibly after the task has ended.
  auto reported = std::make_shared<std::promise<void>>();
  // The handler may be called more than once, and setting a promise twice throws. Both objects are
  // shared with the handler because it is installed for the whole process and may still be running
  // when this frame ends.
  auto reportedOnce = std::make_shared<std::once_flag>();
  platform::setUncaughtFailureHandler(
      [reported, reportedOnce](std::exception_ptr) { std::call_once(*reportedOnce, [&] { reported->set_value(); }); });
  // Thrown before the catalogue changes its active variant, as a failing store would do.
  catalogue->onSetActive = [](const inference::ModelVariant&) { throw std::runtime_error("store failed"); };
  selection.selectModel("a");
  scope.join();
  // Joining the scope does not wait for the report, hence a wait of its own, limited so that a
  // lost report fails the test instead of hanging it.
  EXPECT_EQ(reported->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Takes the handler out again, so failures in later tests do not reach this one's promise.
  platform::setUncaughtFailureHandler(nullptr);
  EXPECT_FALSE(state.value().rest().isModelLoading);
}

TEST_F(ChatModelSelectionTest, UnavailableSystemModelShowsAToastAndLeavesTheState) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
      {std::nullopt, "This system model is unavailable."}, {"Turn on the system model first.", "Turn on the system model first."}};
  for (const auto& [message, shown] : cases) {
    // Without a message the general sentence is shown; a message that comes with the answer is
    // shown word for word.
    catalogue->availabilityAnswer =
        inference::model_availability::Unavailable{inference::ModelUnavailableReason::MODEL_NOT_READY, message};
    selection.selectModel("a");
    scope.join();
    ASSERT_TRUE(toasts.toastState().value());
    EXPECT_EQ(toasts.toastState().value()->content().message, shown);
    EXPECT_EQ(toasts.toastState().value()->content().icon, "alert_circle");
    // An untouched state means that the refused choice left no loading flag behind and did not
    // refresh the picker.
    EXPECT_EQ(state.value(), ChatUiState{});
    EXPECT_FALSE(catalogue->active.value().has_value());
  }
}

TEST_F(ChatModelSelectionTest, ThinkingIsStoredUnlessTheModelAlwaysReasons) {
  selection.setThinkingEnabled(true);
  // The first write is finished before a model becomes active, so it is decided with none in use
  // and is stored.
  scope.join();
  inference::ModelVariant reasoning = variant("r");
  // For this model thinking cannot be switched off, so the second call is dropped and the list
  // holds only the first value.
  reasoning.alwaysReasons = true;
  catalogue->active.set(reasoning);
  selection.setThinkingEnabled(false);
  scope.join();
  EXPECT_EQ(settings->thinkingWrites, std::vector<bool>{true});
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_composer_test
