/*
 * Checks the chat input bar on two levels: the plain functions in input_bar, run against tables of
 * values, and ChatInputBarState, driven through its setters, sendOrStop, submit and handleKey.
 * Most state tests use RecordedBar, which writes the bar's signals into one list, so an
 * expectation covers both what was emitted and in which order. The button (sendOrStop) and Return
 * (submit) are separate paths: of the two, only the button stops a reply and changes the action
 * feedback. The last tests cover the conversion of pending attachments to QML maps and back, and
 * an attachment tile's menu and save filters.
 */
#include "app/composer/chat_input_bar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/composer/attachment_tile_actions.hpp"
#include "app/composer/composer_text_view.hpp"
#include "app/shell/mac_announcements.hpp"

namespace vorla::app::chat_input_bar_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests see these two values come back in different places: the id in highlights and "select:"
// entries, the name in what is announced.
QVariantMap capability(const QString& id, const QString& name) { return {{"id", id}, {"name", name}}; }

// Each name is its id in capitals, so that an announced name ("A") can't be mistaken for an id
// ("a").
QVariantList suggestions(std::initializer_list<const char*> ids) {
  QVariantList list;
  for (const char* id : ids) list.append(capability(id, QString(id).toUpper()));
  return list;
}

// A bar whose signals are written down in order: "send", "stop", "check:true", "select:<id>".
struct RecordedBar {
  // The lambdas write through this. That holds because bar is a QObject member, which leaves the
  // struct neither copyable nor movable.
  RecordedBar() {
    QObject::connect(&bar, &ChatInputBarState::send, [this] { calls.push_back("send"); });
    QObject::connect(&bar, &ChatInputBarState::stop, [this] { calls.push_back("stop"); });
    QObject::connect(&bar, &ChatInputBarState::refusedWhileReplying, [this] { calls.push_back("refused"); });
    QObject::connect(&bar, &ChatInputBarState::checkSecureChain,
                     [this](bool force) { calls.push_back(force ? "check:true" : "check:false"); });
    QObject::connect(&bar, &ChatInputBarState::selectCapability,
                     [this](const QString& id) { calls.push_back("select:" + id.toStdString()); });
    QObject::connect(&bar, &ChatInputBarState::actionFeedbackChanged, [this] { ++feedback; });
    // The poster is set by a static call, not on this bar, and it captures this. The destructor
    // therefore puts an empty one back while spoken still exists, and two recorded bars should not
    // be alive at once.
    MacAnnouncements::setPosterForTesting([this](MacAnnouncementAlert& alert) { spoken.push_back(alert.text()); });
  }
  ~RecordedBar() { MacAnnouncements::setPosterForTesting({}); }

  ChatInputBarState bar;
  std::vector<std::string> calls;
  // Counted apart from calls, which the tests compare as a whole list; a test can then require
  // signals without feedback, or feedback for each press.
  int feedback = 0;
  QStringList spoken;
};

TEST(ChatInputBarRules, MentionKeyIsTheCaretAColonAndTheDraft) {
  EXPECT_EQ(input_bar::mentionKey(12, "hello @we"), "12:hello @we");
  EXPECT_EQ(input_bar::mentionKey(0, ""), "0:");
  struct Case {
    const char* key;
    int cursor;
    const char* text;
    bool matches;
  };
  // The third row shows why the colon matters: caret 1 and the draft "2:hello @we" would, joined
  // without it, give "12:hello @we", the key of another state. The other failing rows differ in
  // one letter, in length or in the separator, or have a key too short for the draft, down to an
  // empty one.
  for (const Case& c : {Case{"12:hello @we", 12, "hello @we", true}, Case{"0:", 0, "", true},
                        Case{"12:hello @we", 1, "2:hello @we", false}, Case{"12:hello @we", 12, "hello @wf", false},
                        Case{"12:hello @we", 12, "hello @w", false}, Case{"12;hello @we", 12, "hello @we", false},
                        Case{"3:", 3, "x", false}, Case{"", 0, "", false}}) {
    EXPECT_EQ(input_bar::isMentionKey(c.key, c.cursor, c.text), c.matches) << c.key << " / " << c.text;
    // Each row is also checked by building the key and comparing, so that isMentionKey and
    // mentionKey can't drift apart.
    EXPECT_EQ(input_bar::mentionKey(c.cursor, c.text) == c.key, c.matches) << c.key;
  }
}

TEST(ChatInputBarRules, BlankMeansOnlySpacesAndLineBreaks) {
  EXPECT_TRUE(input_bar::isTextBlank("  \n\t "));
  EXPECT_TRUE(input_bar::isTextBlank(""));
  EXPECT_FALSE(input_bar::isTextBlank(" a "));
  // The one visible character stands at the very start here and at the very end in the next line,
  // so a check that looks at one end only, or gives up part of the way through a long draft,
  // fails.
  EXPECT_FALSE(input_bar::isTextBlank("a" + QString(20'000, ' ')));
  EXPECT_FALSE(input_bar::isTextBlank(QString(20'000, '\n') + "."));
  EXPECT_TRUE(input_bar::isTextBlank(QString::fromUtf16(u"\u00a0\u2003\r\n")));  // no-break and em spaces
}

TEST(ChatInputBarRules, TheSendButtonFollowsItsTable) {
  using input_bar::SendButtonInputs;
  using input_bar::SendButtonLook;
  const QString hint = "Vorla can’t reach your family’s host. Shows why.";
  struct Case {
    const char* name;
    SendButtonInputs in;
    SendButtonLook look;
  };
  // As the rows show, the seven flags are: responding, has a stop, send disabled, blank text, has
  // attachments, has a chain, chain blocks. The look's two flags are disabled and merely drawn
  // disabled. A blocking chain sets only the second, so the button can still be pressed to show
  // why. In the last row the stop wins over the blocked chain.
  const std::vector<Case> cases{
      {"responding with stop", {true, true, false, false, false, false, false}, {"ic_square", false, false, "Stop", ""}},
      {"responding without stop", {true, false, false, false, false, false, false}, {"ic_arrow_up", true, false, "Send", ""}},
      {"blank without attachments", {false, false, false, true, false, false, false}, {"ic_arrow_up", true, false, "Send", ""}},
      {"blank with an attachment", {false, false, false, true, true, false, false}, {"ic_arrow_up", false, false, "Send", ""}},
      {"send disabled", {false, false, true, false, false, false, false}, {"ic_arrow_up", true, false, "Send", ""}},
      {"chain blocks", {false, false, false, false, false, true, true}, {"ic_arrow_up", false, true, "Send", hint}},
      {"chain fine", {false, false, false, false, false, true, false}, {"ic_arrow_up", false, false, "Send", ""}},
      {"responding, chain blocks", {true, true, false, false, false, true, true}, {"ic_square", false, false, "Stop", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(input_bar::sendButtonLook(c.in), c.look) << c.name;
}

// Room is 4 less the count, held at 0: 6 attached gives 0, not -2. The picker's maximum is that
// room but at least 1, so with 4 attached the two differ (room 0, maximum 1), and the maximum
// can't be read as proof that there is room.
TEST(ChatInputBarRules, RoomAndThePickersMaximum) {
  EXPECT_EQ(input_bar::attachmentRoom(0), 4);
  EXPECT_EQ(input_bar::attachmentRoom(3), 1);
  EXPECT_EQ(input_bar::attachmentRoom(6), 0);
  EXPECT_EQ(input_bar::photoPickerMaximum(3), 1);
  EXPECT_EQ(input_bar::photoPickerMaximum(4), 1);  // never below 1
  EXPECT_EQ(input_bar::photoPickerMaximum(0), 4);
}

TEST(ChatInputBarRules, TheChipNamesTheFirstActiveModelElsePrivateAI) {
  const QVariantMap idle{{"label", "Small"}, {"isActive", false}};
  const QVariantMap active{{"label", "Large"}, {"isActive", true}, {"effortLabel", "High"}, {"brand", "vorla"}};
  const QVariantMap second{{"label", "Other"}, {"isActive", true}};
  // The idle model is passed over although it comes first, and "Other" loses to "Large" although
  // it is active too: order decides among the active ones.
  const auto chosen = input_bar::chipModel({idle, active, second});
  EXPECT_EQ(chosen.label, "Large");
  EXPECT_EQ(chosen.effortLabel.toString(), "High");
  EXPECT_EQ(chosen.brand.toString(), "vorla");
  // With no active model only the label has a fallback; the effort and the brand are null, not
  // empty strings.
  const auto none = input_bar::chipModel({idle});
  EXPECT_EQ(none.label, "Private AI");
  EXPECT_TRUE(none.effortLabel.isNull());
  EXPECT_TRUE(none.brand.isNull());
}

TEST(ChatInputBarRules, TheAttachMenuPaddingAndRingFollowTheTextScale) {
  // The values fit half the difference between the ring's diameter (36 times the scale) and 44,
  // held at 0. At 0.85 the ring is 30.6 and the padding (30.6 - 44) / 2 = -6.7; at 1.3 the ring
  // would be 46.8 and the result 1.4, which becomes 0.
  EXPECT_NEAR(input_bar::attachMenuTrailingPadding(1.0), -4.0, 1e-9);
  EXPECT_NEAR(input_bar::attachMenuTrailingPadding(0.85), -6.7, 1e-9);
  EXPECT_NEAR(input_bar::attachMenuTrailingPadding(1.3), 0.0, 1e-9);
  EXPECT_NEAR(input_bar::attachMenuRingDiameter(1.0), 36.0, 1e-9);
  EXPECT_NEAR(input_bar::attachMenuRingDiameter(44.0 / 36.0), 44.0, 1e-9);
}

TEST(ChatInputBarState, SendOrStopStopsChecksABlockedChainOrSends) {
  RecordedBar r;
  r.bar.setText("hi");
  r.bar.setIsResponding(true);
  r.bar.setHasStop(true);
  EXPECT_EQ(r.bar.sendIcon(), "ic_square");
  EXPECT_FALSE(r.bar.sendIsDisabled());
  r.bar.sendOrStop();
  r.bar.setIsResponding(false);
  r.bar.setHasChain(true);
  r.bar.setBlocksSend(true);
  // Drawn disabled but not disabled: a button that was really disabled would swallow the press
  // that explains the block.
  EXPECT_TRUE(r.bar.sendLooksDisabled());
  EXPECT_FALSE(r.bar.sendIsDisabled());
  EXPECT_EQ(r.bar.sendHint(), "Vorla can’t reach your family’s host. Shows why.");
  // This press asks for a forced check and shows the chain instead of sending. Once the block is
  // lifted, the next press sends the same draft.
  r.bar.sendOrStop();
  EXPECT_TRUE(r.bar.showsChain());
  r.bar.setBlocksSend(false);
  r.bar.sendOrStop();
  EXPECT_THAT(r.calls, ElementsAre("stop", "check:true", "send"));
  // One change for each press, the blocked one included.
  EXPECT_EQ(r.feedback, 3);
}

TEST(ChatInputBarState, ReturnSendsOnlyWhatMayBeSentAndNeverFlipsTheFeedback) {
  RecordedBar r;
  r.bar.setText("  \n");
  r.bar.submit();  // blank, no attachments
  EXPECT_TRUE(r.bar.sendIsDisabled());
  r.bar.setAttachmentCount(1);
  EXPECT_FALSE(r.bar.sendIsDisabled());
  r.bar.submit();  // one attachment sends
  r.bar.setIsSendDisabled(true);
  r.bar.submit();
  r.bar.setIsSendDisabled(false);
  r.bar.setIsResponding(true);
  r.bar.submit();
  r.bar.setIsResponding(false);
  r.bar.setHasChain(true);
  r.bar.setBlocksSend(true);
  r.bar.submit();
  // Five presses leave three entries: the blank draft and the press with send disabled are dropped
  // without a signal, while a reply under way and a blocking chain each answer in their own way.
  EXPECT_THAT(r.calls, ElementsAre("send", "refused", "check:true"));
  EXPECT_TRUE(r.bar.showsChain());
  EXPECT_EQ(r.feedback, 0);
}

// Return while a reply is being made, whoever's it is (a Stop button or none): something typed is
// refused once per press and never sent, nothing typed does nothing; the Stop button still stops.
TEST(ChatInputBarState, ReturnWhileAReplyIsMadeIsRefusedOncePerPressAndNeverSent) {
  struct Case {
    const char* name;
    bool hasStop;
    const char* text;
    int attachments;
    bool sendDisabled;
    std::vector<std::string> calls;
  };
  // The order of the checks shows here. Blank text without attachments is dropped before the reply
  // is considered, and the reply is considered before the disabled flag: that row is refused,
  // though without a reply submit would drop it silently.
  const Case cases[] = {
      {"another member's reply", false, "hi", 0, false, {"refused", "refused"}},
      {"the person's own reply", true, "hi", 0, false, {"refused", "refused"}},
      {"an attachment alone", false, " ", 1, false, {"refused", "refused"}},
      {"send disabled", false, "hi", 0, true, {"refused", "refused"}},
      {"nothing typed", false, " \n", 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedBar r;
    r.bar.setText(c.text);
    r.bar.setAttachmentCount(c.attachments);
    r.bar.setIsSendDisabled(c.sendDisabled);
    r.bar.setIsResponding(true);
    r.bar.setHasStop(c.hasStop);
    r.bar.submit();
    r.bar.submit();
    EXPECT_EQ(r.calls, c.calls);
    EXPECT_EQ(r.feedback, 0);
    // A refused draft has to stay in the bar, or the person would lose what they typed.
    EXPECT_EQ(r.bar.text(), QString(c.text));
    if (c.hasStop) {
      r.calls.clear();
      r.bar.sendOrStop();
      EXPECT_THAT(r.calls, ElementsAre("stop"));
    }
  }
}

TEST(ChatInputBarState, ArrowsWrapTheHighlightAndAnnounceItsName) {
  RecordedBar r;
  r.bar.setMentionSuggestions(suggestions({"a", "b", "c"}));
  // With no highlight set, the first suggestion counts as the current one.
  EXPECT_EQ(r.bar.currentMentionHighlight(), QString("a"));
  r.bar.setHighlightedMentionValue("c");
  EXPECT_TRUE(r.bar.handleKey(ExpandingTextKey::Down));
  EXPECT_EQ(r.bar.currentMentionHighlight(), QString("a"));
  EXPECT_TRUE(r.bar.handleKey(ExpandingTextKey::Up));
  EXPECT_EQ(r.bar.currentMentionHighlight(), QString("c"));
  // Two entries for three changes: the arrows announce the row they reach, while the highlight set
  // directly to "c" was not announced.
  EXPECT_EQ(r.spoken, (QStringList{"A", "C"}));
}

TEST(ChatInputBarState, TabAndReturnPickTheHighlightAndClearIt) {
  for (auto key : {ExpandingTextKey::Tab, ExpandingTextKey::ReturnKey}) {
    RecordedBar r;
    r.bar.setMentionSuggestions(suggestions({"a", "b"}));
    r.bar.setHighlightedMentionValue("b");
    EXPECT_TRUE(r.bar.handleKey(key));
    EXPECT_THAT(r.calls, ElementsAre("select:b"));
    // A highlight left behind would carry over to the next suggestions that hold the same id.
    EXPECT_FALSE(r.bar.highlightedMention().has_value());
  }
}

TEST(ChatInputBarState, EscapeHidesTheSuggestionsUntilTheCaretOrTextChanges) {
  RecordedBar r;
  r.bar.setText("hello @we");
  // The caret is taken as given, not held to the text: the draft has 9 characters, and the key
  // below still begins with 12.
  r.bar.setInputCursor(12);
  r.bar.setMentionSuggestions(suggestions({"a"}));
  EXPECT_TRUE(r.bar.handleKey(ExpandingTextKey::Escape));
  EXPECT_EQ(r.bar.dismissedMentionKey(), QString("12:hello @we"));
  EXPECT_THAT(r.bar.visibleMentionSuggestions(), IsEmpty());
  EXPECT_FALSE(r.bar.currentMentionHighlight().has_value());
  // With nothing shown the arrows, Tab and Return go on to the text input.
  EXPECT_FALSE(r.bar.handleKey(ExpandingTextKey::Down));
  EXPECT_FALSE(r.bar.handleKey(ExpandingTextKey::ReturnKey));
  // The key is now "11:hello @we", which no longer matches the dismissed one, so the list shows
  // again.
  r.bar.setInputCursor(11);
  EXPECT_EQ(r.bar.visibleMentionSuggestions().size(), 1);
  // Moving the caret didn't forget the dismissal: back at 12 the stored key matches once more and
  // the list is hidden.
  r.bar.setInputCursor(12);
  EXPECT_THAT(r.bar.visibleMentionSuggestions(), IsEmpty());
  r.bar.setText("hello @wea");
  EXPECT_EQ(r.bar.visibleMentionSuggestions().size(), 1);
  EXPECT_THAT(r.calls, IsEmpty());
}

TEST(ChatInputBarState, EscapeAndCommandPeriodStopOnlyWithAStopWhileResponding) {
  RecordedBar r;
  r.bar.setIsResponding(true);
  EXPECT_TRUE(r.bar.handleKey(ExpandingTextKey::CommandPeriod));  // always consumed
  // Unlike Command-period, Escape is not consumed when there is nothing to stop, so it can still
  // serve whatever handles the key next.
  EXPECT_FALSE(r.bar.handleKey(ExpandingTextKey::Escape));
  EXPECT_THAT(r.calls, IsEmpty());
  EXPECT_EQ(r.feedback, 0);
  r.bar.setHasStop(true);
  EXPECT_TRUE(r.bar.handleKey(ExpandingTextKey::Escape));
  EXPECT_TRUE(r.bar.handleKey(ExpandingTextKey::CommandPeriod));
  EXPECT_THAT(r.calls, ElementsAre("stop", "stop"));
  // Escape with suggestions hides them instead of stopping.
  r.bar.setMentionSuggestions(suggestions({"a"}));
  EXPECT_TRUE(r.bar.handleKey(ExpandingTextKey::Escape));
  EXPECT_THAT(r.calls, ElementsAre("stop", "stop"));
}

TEST(ChatInputBarState, AHoverHighlightSurvivesNewSuggestionsOnlyWhileItsIdStays) {
  RecordedBar r;
  r.bar.setMentionSuggestions(suggestions({"a", "b", "c"}));
  r.bar.setHighlightedMentionValue("b");
  r.bar.setMentionSuggestions(suggestions({"b", "c"}));
  EXPECT_EQ(r.bar.highlightedMention(), QString("b"));
  r.bar.setMentionSuggestions(suggestions({"c"}));
  // The highlight isn't moved to a neighbour when its id goes; it is cleared, and the current one
  // falls back to the first suggestion.
  EXPECT_FALSE(r.bar.highlightedMention().has_value());
  EXPECT_EQ(r.bar.currentMentionHighlight(), QString("c"));
}

TEST(ChatInputBarState, ThePlaceholderWhileRespondingAndTheChipsModel) {
  ChatInputBarState bar;
  bar.setPlaceholder("Ask anything");
  EXPECT_EQ(bar.shownPlaceholder(), "Ask anything");
  bar.setIsResponding(true);
  EXPECT_EQ(bar.shownPlaceholder(), "Add your next thought…");
  // No models were given, so the chip takes the same fallback as chipModel.
  EXPECT_EQ(bar.chipModelLabel(), "Private AI");
}

TEST(PendingAttachmentMaps, ImagesAndDocumentsGoThereAndBack) {
  model::pending_attachment::Image image;
  image.id = "i1";
  image.bytes = {1, 2, 3};
  image.thumbnailBytes = {4};
  image.widthPx = 30;
  image.heightPx = 20;
  const QVariantMap map = pendingAttachmentToQml(image);
  EXPECT_EQ(map.value("kind").toString(), "Image");
  EXPECT_EQ(map.value("thumbnailBytes").toByteArray(), QByteArray("\x04", 1));
  const auto back = pendingAttachmentFromQml(map);
  // An assertion, not an expectation: the std::get calls below would throw on another alternative.
  ASSERT_TRUE(back && std::holds_alternative<model::pending_attachment::Image>(*back));
  EXPECT_EQ(std::get<model::pending_attachment::Image>(*back).bytes, image.bytes);
  EXPECT_EQ(std::get<model::pending_attachment::Image>(*back).widthPx, 30);

  model::pending_attachment::Document document{"d1", "report.pdf", {9, 9}};
  const auto again = pendingAttachmentFromQml(pendingAttachmentToQml(document));
  ASSERT_TRUE(again && std::holds_alternative<model::pending_attachment::Document>(*again));
  EXPECT_EQ(std::get<model::pending_attachment::Document>(*again).fileName, "report.pdf");
  // A map with nothing but its kind, or with a kind that isn't known, gives no value rather than a
  // half-filled attachment.
  EXPECT_FALSE(pendingAttachmentFromQml(QVariantMap{{"kind", "Image"}}).has_value());
  EXPECT_FALSE(pendingAttachmentFromQml(QVariantMap{{"kind", "Audio"}, {"id", "x"}}).has_value());
}

// The first flag brings Preview and Save…, the second Remove. "-" is the divider, which with one
// group alone would stand at the menu's edge.
TEST(AttachmentTileMenu, OffersWhatTheTileCanDoWithADividerOnlyBetweenBothGroups) {
  EXPECT_EQ(attachmentTileMenu(true, false), (QStringList{"Preview", "Save…"}));
  EXPECT_EQ(attachmentTileMenu(false, true), (QStringList{"Remove"}));
  EXPECT_EQ(attachmentTileMenu(true, true), (QStringList{"Preview", "Save…", "-", "Remove"}));
  EXPECT_THAT(attachmentTileMenu(false, false), IsEmpty());
}

TEST(AttachmentTileMenu, SavingProposesTheSuffixsTypeBesideAllFiles) {
  const auto pdf = attachmentSaveFilters("report.pdf");
  ASSERT_EQ(pdf.size(), 2);
  // Only the pattern at the end is compared; the wording before it is left open. A name without a
  // suffix has no type to propose, so just the general filter remains.
  EXPECT_TRUE(pdf[0].endsWith("(*.pdf)")) << pdf[0].toStdString();
  EXPECT_EQ(pdf[1], "All files (*)");
  EXPECT_EQ(attachmentSaveFilters("notes"), (QStringList{"All files (*)"}));
}

}  // namespace
}  // namespace vorla::app::chat_input_bar_test
