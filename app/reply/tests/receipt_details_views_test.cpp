// A receipt's details sheet on screen (offscreen): the source card cut at six with its show-more
// button, sources without http or https left out, the rows' lines and spoken labels, the header
// and its summary, apps, step outputs, reasoning steps with their titles and dividers, and the
// sheet's height fitted to its content up to 620.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/mac_text_size.hpp"
#include "app/reply/tests/reply_view_testing.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::reply::receipt_details_views_test {
namespace {

using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// Runs during static initialisation, before the first test, under a settings name different from
// the one used by the reply view tests.
const bool kPrivateSettings = testing::usePrivateSettings("vorla-details-tests");


// The closes counter turns the sheet's close signal into a number a test can read. The receipt is
// bound, so setting it on the root is enough to fill the sheet.
constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
Item {
  id: root
  width: 600; height: 800
  property var receipt: ({})
  property int closes: 0
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: true
  QuibReceiptDetails {
    objectName: "details"
    receipt: root.receipt
    onClose: root.closes += 1
  }
}
)";

// Returns an empty string when the item has no accessibility interface, so a missing interface
// shows up as a failed text comparison and not as a crash.
QString spoken(QQuickItem* item, QAccessible::Text part = QAccessible::Name) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(part) : QString();
}

// The default body is an invalid QVariant, which stands for a step without output. Such a step
// does not bring up the steps section by itself.
QVariantMap step(const QString& id, const QString& title, const QVariant& body = {}, bool failed = false) {
  return {{"id", id}, {"title", title}, {"body", body}, {"failed", failed}};
}

// The receipt counts as failed as soon as one of its steps has failed, so a test marks the step
// and leaves the receipt to follow. The id is "t1" for all of them.
QVariantMap receipt(const QString& action, const QString& title, QVariantList steps, QVariantList sources = {},
                    QVariantList connectors = {}) {
  bool failed = false;
  for (const auto& s : steps) failed = failed || s.toMap().value("failed").toBool();
  return {{"id", "t1"},          {"title", title},           {"action", action},   {"iconName", "ic_globe"},
          {"failed", failed},    {"steps", steps},           {"sources", sources}, {"connectors", connectors},
          {"memberIDs", QVariantList{"t1"}}, {"compactTitle", title}};
}

// Each source gets a host of its own, site0.example and so on, and a web address, so none is
// dropped or merged with another.
QVariantList sources(int count, const QString& title = "Article") {
  QVariantList list;
  for (int i = 0; i < count; ++i)
    list.append(QVariantMap{{"title", title + " " + QString::number(i)},
                            {"url", "https://site" + QString::number(i) + ".example/story"}});
  return list;
}

class ReceiptDetailsViews : public ::testing::Test {
 protected:
  void SetUp() override { MacTextSize::shared().setScale(1.0); }

  // Loads the scene anew on each call, so a test may show several receipts in turn, but pointers
  // from an earlier call must not be used afterwards. Callers assert on the result, since a load
  // error is recorded without ending the test.
  QQuickItem* show(const QVariantMap& shown) {
    if (!view.loadText(kHarness)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    view.root()->setProperty("receipt", shown);
    platform::uitest::nextMainTurns();
    return details();
  }
  QQuickItem* details() const { return findItem(view.root(), "details"); }
  // Has the same name as the helper it wraps and hides it inside the class, which is why the call
  // needs its full qualification.
  std::vector<QQuickItem*> shownItems(const char* name) const {
    return platform::uitest::shownItems(view.root(), QString::fromLatin1(name));
  }
  // As a person scrolls down to the end of the sheet.
  void scrollToEnd() {
    // The furthest position is the content height minus the visible height. When the content fits,
    // that is zero or less and the sheet stays where it is. A click needs this first, as it lands
    // on whatever lies at that point of the window.
    auto* scroll = findItem(details(), "receiptDetailsScroll");
    const double end = scroll->property("contentHeight").toDouble() - scroll->height();
    if (end > 0) scroll->setProperty("contentY", end);
    platform::uitest::nextMainTurns();
  }
  // Reads the first match, and returns an empty string when there is none, so an empty result does
  // not prove that the item exists.
  QString textOf(const char* name) const {
    auto items = shownItems(name);
    return items.empty() ? QString() : items.front()->property("text").toString();
  }

  QmlView view;
};

TEST_F(ReceiptDetailsViews, SevenSourcesShowSixUntilTheRestAreAskedFor) {
  QVariantList eight = sources(7);
  // Placed at index 3, among the first six, to show that filtering comes before the cut. Of 8
  // entries 7 remain, 6 are shown and 1 is left; cutting first would leave five rows.
  eight.insert(3, QVariantMap{{"title", "Mail us"}, {"url", "mailto:desk@site.example"}});
  ASSERT_NE(show(receipt("search", "Searched 8 sources", {step("t1", "Searching")}, eight)), nullptr);
  EXPECT_EQ(shownItems("receiptSourceRow").size(), 6u);
  ASSERT_EQ(shownItems("receiptShowMoreSources").size(), 1u);
  // The mail address is neither listed nor counted: 7 web sources, one more to show.
  EXPECT_EQ(textOf("receiptShowMoreText"), "Show 1 more");
  scrollToEnd();
  click(shownItems("receiptShowMoreSources").front());

  // The rest unfolds into the same list, and the button goes away because nothing more is hidden.
  ASSERT_TRUE(waitUntil([&] { return shownItems("receiptSourceRow").size() == 7u; }));
  EXPECT_TRUE(shownItems("receiptShowMoreSources").empty());
  for (auto* row : shownItems("receiptSourceRow")) EXPECT_TRUE(row->property("url").toString().startsWith("https://"));

  // Exactly six is the edge case: all are listed, and no button offers zero more.
  ASSERT_NE(show(receipt("search", "Searched 6 sources", {step("t1", "Searching")}, sources(6))), nullptr);
  EXPECT_EQ(shownItems("receiptSourceRow").size(), 6u);
  EXPECT_TRUE(shownItems("receiptShowMoreSources").empty());
}

TEST_F(ReceiptDetailsViews, ARowWithoutATitleShowsItsHostAndIsSpokenAsItsAddress) {
  const QString url = "https://www.news.example.com/today?x=1";
  ASSERT_NE(show(receipt("reading", "Read 1 source", {step("t1", "Reading")},
                         {QVariantMap{{"title", ""}, {"url", url}}})),
            nullptr);
  auto rows = shownItems("receiptSourceRow");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(textOf("receiptSourcePrimary"), "www.news.example.com");
  EXPECT_EQ(textOf("receiptSourceHost"), "news.example.com");
  EXPECT_EQ(spoken(rows[0]), url);
  EXPECT_EQ(spoken(rows[0], QAccessible::Description), "Opens in your browser");
}

TEST_F(ReceiptDetailsViews, SourcesThatAllFailShowTheirHeadingOverAnEmptyCard) {
  ASSERT_NE(show(receipt("search", "Searched 1 source", {step("t1", "Searching")},
                         {QVariantMap{{"title", "Local"}, {"url", "file:///etc/hosts"}}})),
            nullptr);
  // The section depends on the receipt having sources, not on any of them passing the filter, so
  // the heading stays although the file address is left out.
  EXPECT_EQ(shownItems("receiptSourcesSection").size(), 1u);
  EXPECT_TRUE(shownItems("receiptSourceRow").empty());
}

TEST_F(ReceiptDetailsViews, TheHeaderShowsTheTitleAndSummaryExceptForApps) {
  ASSERT_NE(show(receipt("search", "Searched 3 sources",
                         {step("a", "One"), step("b", "Two", {}, true), step("c", "Three")}, sources(3))),
            nullptr);
  // This title follows from the action "search", while the header below shows the receipt's own
  // title.
  EXPECT_EQ(details()->property("detailsTitle").toString(), "Web search");
  ASSERT_EQ(shownItems("receiptDetailsHeader").size(), 1u);
  EXPECT_EQ(textOf("receiptDetailsTitle"), "Searched 3 sources");
  // The summary counts failed steps against all of them: just "b" is marked as failed, so 1 of 3.
  EXPECT_EQ(textOf("receiptDetailsSummary"), QString::fromUtf8("1 of 3 steps didn\u2019t complete"));
  // No step has a body: no steps section, even with a failure.
  EXPECT_TRUE(shownItems("receiptStepsSection").empty());

  // A plain web search with one step: no header, a single section titled "Step".
  ASSERT_NE(show(receipt("search", "Web search", {step("a", "Searching the web", "No results")})), nullptr);
  EXPECT_TRUE(shownItems("receiptDetailsHeader").empty());
  ASSERT_EQ(shownItems("receiptStepsSection").size(), 1u);
  EXPECT_EQ(shownItems("receiptStepsSection").front()->property("title").toString(), "Step");

  const QVariantList mail{QVariantMap{{"id", "mail"},
                                      {"name", "Mail"},
                                      {"iconName", "mail"},
                                      {"logoUrl", QVariant()},
                                      {"tools", QVariantList{QVariantMap{{"id", "send"}, {"name", "Send mail"}},
                                                             QVariantMap{{"id", "read"}, {"name", "Read mail"}}}}}};
  ASSERT_NE(show(receipt("connection", "Mail", {step("a", "Connecting")}, {}, mail)), nullptr);
  EXPECT_TRUE(shownItems("receiptDetailsHeader").empty());
  EXPECT_EQ(textOf("receiptAppName"), "Mail");
  // The tools are joined in the order given, with a middle dot between them.
  EXPECT_EQ(textOf("receiptAppTools"), QString::fromUtf8("Send mail \u00B7 Read mail"));
}

TEST_F(ReceiptDetailsViews, StepOutputsUnfoldPrettyPrinted) {
  ASSERT_NE(show(receipt("location", "Paris", {step("a", "Found Paris", R"({"city":"Paris"})"), step("b", "Checked")})),
            nullptr);
  ASSERT_EQ(shownItems("receiptStepsSection").size(), 1u);
  EXPECT_EQ(shownItems("receiptStepsSection").front()->property("title").toString(), "Steps");
  // One body among the steps is enough to bring up the section, and then all steps are listed,
  // "Checked" included.
  EXPECT_EQ(shownItems("receiptStepRow").size(), 2u);
  auto outputs = shownItems("receiptStepOutput");
  ASSERT_EQ(outputs.size(), 1u);  // the step without a body has no disclosure
  EXPECT_EQ(spoken(findItem(outputs[0], "disclosureHeader")), "Output of Found Paris");
  // Outputs start folded; the text is not shown until the header is clicked.
  EXPECT_TRUE(shownItems("receiptStepOutputText").empty());
  scrollToEnd();
  click(findItem(outputs[0], "disclosureHeader"));
  ASSERT_TRUE(waitUntil([&] { return !shownItems("receiptStepOutputText").empty(); }));
  // The compact JSON is laid out again with an indent of two and a space after the colon, so the
  // text on screen differs from the body that was passed in.
  EXPECT_EQ(textOf("receiptStepOutputText"), "{\n  \"city\": \"Paris\"\n}");
}

TEST_F(ReceiptDetailsViews, ReasoningStepsAreTitledAndDividedOnlyWhenThereAreSeveral) {
  ASSERT_NE(show(receipt("thinking", "Thought for 2 seconds", {step("thinking-0", "Thought for 2 seconds", "Let me *see*.")})),
            nullptr);
  EXPECT_EQ(details()->property("detailsTitle").toString(), "Reasoning");
  EXPECT_EQ(shownItems("receiptReasoningStep").size(), 1u);
  EXPECT_TRUE(shownItems("receiptReasoningTitle").empty());
  EXPECT_TRUE(shownItems("receiptReasoningDivider").empty());
  // The step has a body, yet no steps section appears: for the action "thinking" the body is shown
  // as reasoning.
  EXPECT_TRUE(shownItems("receiptStepsSection").empty());

  ASSERT_NE(show(receipt("thinking", "Thought",
                         {step("a", "First", "One."), step("b", "Second", "Two."), step("c", "Third", "Three.")})),
            nullptr);
  EXPECT_EQ(shownItems("receiptReasoningTitle").size(), 3u);
  // Dividers stand between the steps, so 3 steps have 3 - 1 = 2 of them and a single step has
  // none.
  EXPECT_EQ(shownItems("receiptReasoningDivider").size(), 2u);
  EXPECT_EQ(textOf("receiptDetailsSummary"), "Across 3 moments in this reply");
}

TEST_F(ReceiptDetailsViews, TheSheetIsAsHighAsItsContentUpToSixHundredTwenty) {
  auto* sheet = show(receipt("search", "Web search", {step("a", "Searching", "Nothing found")}));
  ASSERT_NE(sheet, nullptr);
  auto* body = findItem(sheet, "receiptDetailsBody");
  auto* scroll = findItem(sheet, "receiptDetailsScroll");
  // The top margin is 0 until the layout has run; reading the height earlier would give a sum that
  // does not match the finished sheet.
  ASSERT_TRUE(waitUntil([&] { return scroll->property("topMargin").toDouble() > 0; }));
  // The sheet's height is the body plus the scroll area's top margin. The check against 620 makes
  // sure this receipt is really the uncapped case.
  const double content = body->implicitHeight() + scroll->property("topMargin").toDouble();
  EXPECT_LT(content, 620);
  EXPECT_DOUBLE_EQ(sheet->height(), content);
  EXPECT_DOUBLE_EQ(sheet->width(), 520);

  QVariantList many;
  for (int i = 0; i < 12; ++i) many.append(step("s" + QString::number(i), "A step of the search", "Body"));
  sheet = show(receipt("search", "Searched 40 sources", many, sources(40)));
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitUntil([&] { return sheet->height() == 620; }));
  // The body alone is higher than 620, which shows that the height above comes from the limit and
  // not from content that happens to fit.
  EXPECT_GT(findItem(sheet, "receiptDetailsBody")->implicitHeight(), 620);
}

TEST_F(ReceiptDetailsViews, TheCloseButtonClosesTheSheet) {
  auto* sheet = show(receipt("search", "Web search", {step("a", "Searching", "Nothing")}));
  ASSERT_NE(sheet, nullptr);
  auto buttons = shownItems("modalHeaderBack");
  ASSERT_FALSE(buttons.empty());
  EXPECT_EQ(spoken(buttons.front()), "Close details");
  click(buttons.front());
  // The count starts at 0 with each load, so 1 means that this click raised the close signal.
  ASSERT_TRUE(waitUntil([&] { return view.root()->property("closes").toInt() == 1; }));
}

}  // namespace
}  // namespace vorla::app::reply::receipt_details_views_test
