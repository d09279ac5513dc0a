// The secure-chain views on screen (offscreen): the trust chip and its checks, the status pill
// and glyphs through changes of status, the sheet from state fixtures, the rail's dots on a
// fixed clock, the details, the release facts and the problem report with a fake workspace.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/reply/secure_chain_qml.hpp"
#include "app/reply/tests/reply_view_testing.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/operators.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/time/clock.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"

namespace vorla::app::reply::secure_chain_views_test {
namespace {

using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// Set while the program's globals are initialised, ahead of the first test and so ahead of the
// first view, which would otherwise find the user's own settings.
const bool kPrivateSettings = testing::usePrivateSettings("vorla-reply-tests");

// 1 January 2001 UTC plus `seconds`, as an epoch instant.
platform::Instant atReference(double seconds) {
  // Rounds to the nearest millisecond instead of cutting, since a product of doubles can land just
  // under a whole number. For example, 2401.2 seconds become 978,307,200,000 + 2,401,200
  // milliseconds.
  return platform::Instant{std::chrono::milliseconds(978'307'200'000LL + std::llround(seconds * 1000))};
}

// Gives back a marker, not an empty string, for an object without an interface, so that a failed
// comparison tells this apart from an interface whose text is empty.
QString accessibleText(QObject* item, QAccessible::Text which) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(which) : QStringLiteral("<no interface>");
}

}  // namespace
}  // namespace vorla::app::reply::secure_chain_views_test

// Readable failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
// The printer sits in Qt's own namespace because GoogleTest finds PrintTo through the namespace of
// the argument's type. That is why the test's namespaces are closed before it and opened again
// after it.
QT_END_NAMESPACE

namespace vorla::app::reply::secure_chain_views_test {
namespace {

// A property that doesn't exist gives an invalid colour, which equals no valid one, so a misspelt
// name fails the comparison.
QColor colorOf(QObject* object, const char* property = "color") { return object->property(property).value<QColor>(); }

// Puts a test's QML inside a root item with the id `root`. Handlers in the body raise `checks`,
// `forced` and `closes`, which count() reads back, and setting `reduce` from C++ switches reduced
// motion while the view is shown. The scheme is fixed to light, so the expected colours don't hang
// on the machine's.
QByteArray themed(const char* body) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
Item {
  id: root
  width: 900; height: 800
  property bool reduce: false
  property int checks: 0
  property int forced: 0
  property int closes: 0
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: root.reduce
)") + body + "\n}\n";
}

// Puts a clock, a workspace and a URL opener of the test's own in the places the views read for
// the whole process, loads QML over them and finds items by object name. The places are filled
// before a test loads its view. The text size is shared by the process too, so it is set back to
// 1.0 on both sides of each test.
class SecureChainViews : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    setChainWallClockForProcess(&clock);
    setChainWorkspaceForProcess(&workspace);
    setChainUrlOpenerForProcess(&opener);
  }
  // Runs before the fixture's members are destroyed, so the process doesn't keep pointers to a
  // clock, workspace or opener that is gone.
  void TearDown() override {
    MacTextSize::shared().setScale(1.0);
    setChainWallClockForProcess(nullptr);
    setChainWorkspaceForProcess(nullptr);
    setChainUrlOpenerForProcess(nullptr);
  }

  // Null means that the QML failed to load, with its errors already reported, or that its root is
  // not an item. Callers assert on the result before they look anything up, since the lookups
  // below go through the root.
  QQuickItem* load(const char* body) {
    if (!view.loadText(themed(body))) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  // The sheet over a chain of its own ("chain") whose problem reports are written to help@.
  QQuickItem* loadReportingSheet() {
    return load(R"(
  SecureChainSheet {
    objectName: "sheet"
    chain: SecureChainView { objectName: "chain" }
    reportURL: () => "mailto:help@example.com?subject=Chain"
  })");
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), name); }
  QQuickItem* itemIn(QObject* within, const char* name) { return findItem(within, name); }
  // Looks from the window's content item down, because an open popup is put in the window's
  // overlay and not under the loaded root, where item() searches.
  QQuickItem* overlay(const char* name) { return findItem(view.window()->contentItem(), name); }
  SecureChainView* chain(const char* name = "chain") { return view.root()->findChild<SecureChainView*>(name); }
  int count(const char* name) const { return view.root()->property(name).toInt(); }
  QColor asset(const char* name) {
    return ChainRules().color({{"asset", name}, {"opacity", 1.0}}, 0);
  }

  // The clock starts 100,000,000 seconds after the reference, at 09:46:40 UTC on 3 March 2004, and
  // moves when a test sets it. The view is declared last and so destroyed first, while the three
  // fakes it may use still exist.
  platform::ManualWallClock clock{atReference(100'000'000)};
  platform::FakeWorkspace workspace;
  platform::uitest::RecordingUrlOpener opener;
  QmlView view;
};

// The keys are ready in each state made here, so what a row shows comes from the host, the
// connection and the failure, plus whatever the test sets afterwards.
SecureChainState stateOf(HostTrust host, bool online = true, std::optional<std::string> failure = std::nullopt) {
  SecureChainState s;
  s.host = host;
  s.online = online;
  s.keysReady = true;
  s.failure = std::move(failure);
  return s;
}

// ---- The sheet ----

constexpr const char* kSheet = R"(
  SecureChainSheet {
    objectName: "sheet"
    chain: SecureChainView { objectName: "chain" }
    modelLabel: "Gemma"
    onCheck: root.checks += 1
    onClose: root.closes += 1
  })";

TEST_F(SecureChainViews, TheSheetShowsEachStateFromItsFixture) {
  ASSERT_NE(load(kSheet), nullptr);
  // What one state must show: the headline, the status, tint and rail of the host's leg, the
  // status and rail of the model's leg, and whether the buttons are there. In the rows below rail
  // 0 goes with a leg that holds, 2 with one that failed and 3 with one that is offline or not
  // confirmed.
  struct Row {
    const char* name;
    SecureChainState state;
    QString title;
    QString hostStatus;
    const char* hostTint;
    int hostRail;
    QString modelStatus;
    int modelRail;
    bool actions;
  };
  SecureChainState checkingAgain = stateOf(HostTrust::VERIFIED);
  // A running check doesn't take back what was verified: the headline and both rails stay as they
  // are for a verified host, the status adds "checking again", and the buttons stay hidden.
  checkingAgain.checking = true;
  SecureChainState refused = stateOf(HostTrust::VERIFIED);
  // The host holds and the model's proof is there but not approved, so just the second leg breaks:
  // host rail 0, model rail 2. With no proof at all, as in the row before it, the model's leg
  // counts as enforced by the host.
  refused.inference = runner::InferenceProof{.approved = false, .digest = "abcdefgh00123456"};
  // The first row has a verified host and no connection, and being offline wins. The next three
  // differ in the failure code alone: "dns" changes the headline and adds a reason, "attestation"
  // adds a reason under the general headline, and a code the views don't know gives the general
  // text without one.
  const Row rows[] = {
      {"offline", stateOf(HostTrust::VERIFIED, false), u"You’re offline"_qs, "Offline", "secondaryTextColor", 3,
       "Not confirmed", 3, true},
      {"dns", stateOf(HostTrust::UNVERIFIED, true, "dns"), u"Can’t reach your host"_qs,
       u"Couldn’t verify · the host’s name didn’t resolve"_qs, "errorColor", 2, "Not confirmed", 3, true},
      {"attestation", stateOf(HostTrust::UNVERIFIED, true, "attestation"), u"Couldn’t verify your host"_qs,
       u"Couldn’t verify · the host’s proof didn’t verify"_qs, "errorColor", 2, "Not confirmed", 3, true},
      {"unknown code", stateOf(HostTrust::UNVERIFIED, true, "martian"), u"Couldn’t verify your host"_qs,
       u"Couldn’t verify"_qs, "errorColor", 2, "Not confirmed", 3, true},
      {"checking again", checkingAgain, "Private from end to end", u"Verified · checking again"_qs, "accent", 0,
       "Enforced by your host", 0, false},
      {"refused", refused, u"Can’t confirm the model’s release"_qs, "Verified", "accent", 0,
       "Tinfoil release not approved", 2, true},
  };
  // One view goes through the rows in order, so a row also shows that nothing of the state before
  // it is left. The properties are read straight after setChain, without a wait: they have to
  // follow within the call.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    chain()->setChain(row.state);
    EXPECT_EQ(item("secureChainTitle")->property("text").toString(), row.title);
    QQuickItem* host = item("chainHostLink");
    EXPECT_EQ(itemIn(host, "chainLinkStatus")->property("text").toString(), row.hostStatus);
    EXPECT_EQ(colorOf(itemIn(host, "chainLinkStatus")), asset(row.hostTint));
    EXPECT_EQ(itemIn(host, "chainLinkRail")->property("rail").toInt(), row.hostRail);
    QQuickItem* model = item("chainInferenceLink");
    EXPECT_EQ(itemIn(model, "chainLinkStatus")->property("text").toString(), row.modelStatus);
    EXPECT_EQ(itemIn(model, "chainLinkRail")->property("rail").toInt(), row.modelRail);
    EXPECT_EQ(item("secureChainActions")->isVisible(), row.actions);
  }
  // The network-blocked message is its own.
  chain()->setChain(stateOf(HostTrust::UNVERIFIED, true, "dns"));
  EXPECT_EQ(item("secureChainMessage")->property("text").toString(),
            "Nothing was sent. This network may be blocking your host. Try another network, such as cellular.");
  EXPECT_TRUE(item("secureChainCheckAgain")->isVisible());
  EXPECT_TRUE(item("secureChainReport")->isVisible());
}

TEST_F(SecureChainViews, OpeningChecksOnceAndCheckAgainChecksEachPressWhileLoading) {
  ASSERT_NE(load(kSheet), nullptr);
  // The check on opening may come a turn of the loop after loading, so it is waited for. It has to
  // be counted before the presses, or the sum at the end could not tell it from one of them.
  ASSERT_TRUE(waitUntil([&] { return count("checks") == 1; }));
  SecureChainState checking = stateOf(HostTrust::UNVERIFIED, true, "dns");
  checking.checking = true;
  chain()->setChain(checking);
  QQuickItem* again = item("secureChainCheckAgain");
  // Loading shows that a check runs but doesn't block the button. One check from opening and two
  // presses make the 3 expected below.
  EXPECT_TRUE(again->property("isLoading").toBool());
  EXPECT_FALSE(again->property("isDisabled").toBool());
  QMetaObject::invokeMethod(again, "action");
  QMetaObject::invokeMethod(again, "action");
  EXPECT_EQ(count("checks"), 3);
}

// The sheet over a real chain whose host is out of reach: the check the chain starts by itself
// shows "Check again" loading while it runs, as a check the person asked for does, and leaves
// the headline and the chip's "Can’t connect" as they were.
using SheetOverTheChainThreads = SecureChainViews;

TEST_F(SheetOverTheChainThreads, ACheckTheChainStartsByItselfShowsCheckAgainLoading) {
  // The scope's timers run on this clock, so the chain's wait for its own check passes when the
  // test moves the time, without real waiting.
  auto virtualTime = std::make_shared<platform::VirtualClock>();
  platform::MutableStateStream<int> probes{0};
  std::mutex gateMutex;
  std::condition_variable gate;
  bool hold = false;
  std::shared_ptr<vorla::runner::SecureChainRepo> repo;
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, virtualTime);
  // Stops the repository's work however the test is left, also by a failed assertion that returns
  // early. It is declared after the gate, the counter and the repository pointer, so it is
  // destroyed before them, and a probe that still runs finds what it captured.
  struct End {
    platform::Scope& scope;
    ~End() {
      scope.cancel();
      scope.join();
    }
  } end{scope};
  repo = std::make_shared<vorla::runner::SecureChainRepo>(vorla::runner::SecureChainRepo::Inputs{
      std::make_shared<vorla::inference::NetworkStatusRepo>(true, false),
      [&] {
        // Counted before the gate, so that a count of 1 means a probe has begun and, with `hold`
        // set, can't have ended. While `hold` is false the wait passes at once.
        probes.update([](int n) { return n + 1; });
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [&] { return !hold; });
        // Lets go of the gate before calling into the repository, so that whatever the refusal
        // sets off doesn't run under the test's mutex.
        lock.unlock();
        repo->refused("untrusted", "connect");
      },
      platform::flowOf<bool>({true}), {}, scope, [] { return std::optional<vorla::runner::InferenceProof>(); },
      [] { return std::optional<vorla::runner::HostReleaseProof>(); }, [](const std::string&) {}});
  // Puts the host out of reach without a probe, so the count is still 0 when the chain's first
  // check of its own comes.
  repo->refused("untrusted", "connect");

  ASSERT_NE(load(kSheet), nullptr);
  QQuickItem* again = item("secureChainCheckAgain");
  // Nothing carries the repository's state to the view here, so it is copied over on the spot. The
  // button's properties are stale until this has been called, which is why it comes before each
  // look at them.
  const auto shown = [&] {
    chain()->setChain(repo->state().value());
    return again->isVisible();
  };
  ASSERT_TRUE(shown());
  EXPECT_FALSE(again->property("isLoading").toBool());

  // The first wait of the chain's own checks runs out while the host is still out of reach.
  ASSERT_TRUE(virtualTime->awaitTimerDueAt(virtualTime->now() + vorla::runner::SecureChainRepo::RETRY_FIRST));
  {
    std::lock_guard lock(gateMutex);
    hold = true;
  }
  // The timer was seen to be armed before the time moves. Had the time moved first, a timer armed
  // later would count from the new time and not run out. The gate is shut by now as well, so the
  // check this starts stays open while the sheet is looked at.
  virtualTime->advanceBy(vorla::runner::SecureChainRepo::RETRY_FIRST);
  // The probe runs on another thread, and these ten seconds are real time, not the virtual
  // clock's. They bound the wait if no probe comes.
  platform::withTimeout(std::chrono::seconds(10),
                        [&] { return probes.asStateStream().waitUntil([](int n) { return n == 1; }); });
  EXPECT_TRUE(shown());
  EXPECT_TRUE(again->property("isLoading").toBool()) << "a check runs";
  EXPECT_EQ(item("secureChainTitle")->property("text").toString(), u"Can’t reach your host"_qs);
  EXPECT_EQ(chain()->statusLabel(), u"Can’t connect"_qs);

  {
    std::lock_guard lock(gateMutex);
    hold = false;
    gate.notify_all();
  }
  // Opening the gate lets the probe report its refusal, and the check ends some time after that on
  // its own thread, so both flags are waited for. Virtual time stands still from here, so the
  // chain's next wait can't run out and start another check before the last look.
  platform::withTimeout(std::chrono::seconds(10), [&] {
    return repo->state().waitUntil([](const vorla::runner::SecureChainState& s) { return !s.checking && !s.retrying; });
  });
  EXPECT_TRUE(shown());
  EXPECT_FALSE(again->property("isLoading").toBool()) << "the check has ended";
}

TEST_F(SecureChainViews, DetailsOpenTogetherAndInfoLabelsAlternate) {
  ASSERT_NE(load(kSheet), nullptr);
  QQuickItem* device = item("chainDevice");
  QQuickItem* hostLink = item("chainHostLink");
  QQuickItem* deviceInfo = itemIn(device, "chainNodeInfo");
  EXPECT_EQ(accessibleText(deviceInfo, QAccessible::Name), "About This computer");
  click(deviceInfo);
  EXPECT_EQ(accessibleText(deviceInfo, QAccessible::Name), "Hide details about This computer");
  // Opening the host's details must leave the device's open. Each keeps its own `isExpanded`, and
  // closing the device's below leaves the host's as it is.
  click(itemIn(hostLink, "chainLinkInfo"));
  EXPECT_TRUE(device->property("isExpanded").toBool());
  EXPECT_TRUE(hostLink->property("isExpanded").toBool());
  EXPECT_NE(itemIn(device, "chainNodeDetail"), nullptr);
  click(deviceInfo);
  EXPECT_EQ(accessibleText(deviceInfo, QAccessible::Name), "About This computer");
  EXPECT_FALSE(device->property("isExpanded").toBool());
  EXPECT_TRUE(hostLink->property("isExpanded").toBool());
}

TEST_F(SecureChainViews, AVerifiedLegShowsItsReleaseFactsAndLinksOpenInTheBrowser) {
  ASSERT_NE(load(kSheet), nullptr);
  SecureChainState verified = stateOf(HostTrust::VERIFIED);
  // The count is in milliseconds, the unit of the proof's own field. Taking the time from the
  // fixture's clock keeps the attestation ten seconds old however long the test runs, and that is
  // spoken as "just now".
  const std::int64_t now = clock.now().time_since_epoch().count();
  verified.hostRelease = runner::HostReleaseProof{.tag = "v1.4.0", .digest = "abcdefgh99999999123456",
                                                  .attestedAtEpochMilliseconds = now - 10'000};
  chain()->setChain(verified);
  QQuickItem* hostLink = item("chainHostLink");
  click(itemIn(hostLink, "chainLinkInfo"));
  QQuickItem* facts = itemIn(hostLink, "chainReleaseFacts");
  ASSERT_NE(facts, nullptr);
  // The digest is spoken by its first eight and last six characters, spaced so that a reader
  // spells them. From "abcdefgh99999999123456" the eight nines in the middle are left out.
  EXPECT_EQ(accessibleText(itemIn(facts, "chainFact1"), QAccessible::Name),
            "Digest, starts a b c d e f g h, ends 1 2 3 4 5 6");
  EXPECT_EQ(accessibleText(itemIn(facts, "chainFact2"), QAccessible::Name), "Attested, just now");
  QQuickItem* link = itemIn(facts, "chainReleaseLink");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(accessibleText(link, QAccessible::Name), "Release on GitHub");
  click(link);
  ASSERT_EQ(opener.opened.size(), 1u);
  // Compared with the address the proof itself gives, so the test holds the view to opening that
  // link and doesn't repeat how the address is built.
  EXPECT_EQ(opener.opened[0], verified.hostRelease->links()[0].url);

  // The text size changes under an open sheet, and the arrow must follow without a reload. The
  // scale counts twice in its width: 16 * 1.3 * 1.3 = 27.04.
  MacTextSize::shared().setScale(1.3);
  EXPECT_DOUBLE_EQ(itemIn(facts, "chainReleaseLinkArrow")->width(), 16 * 1.3 * 1.3);
}

TEST_F(SecureChainViews, OnlyHttpsReleaseLinksAreShownOrOpened) {
  const ChainReport report;
  const std::vector<std::pair<QString, bool>> cases{
      {"https://example.com/releases/v1", true}, {"HTTPS://example.com/r", true},
      {"http://example.com/r", false},           {"file:///etc/passwd", false},
      {"mailto:someone@example.com", false},     {"vorla://open", false},
      {"https:///no-host", false},               {"releases/v1", false},
      {"", false}};
  for (const auto& [url, link] : cases) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_EQ(report.isLink(url), link);
    // openLink has to refuse by itself, without the caller asking isLink first. The accepted links
    // are not opened here, so the opener must still be empty after the loop.
    if (!link) EXPECT_FALSE(report.openLink(url));
  }
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(SecureChainViews, ReportingWithoutAMailHandlerOffersTheAddress) {
  ASSERT_NE(loadReportingSheet(), nullptr);
  chain()->setChain(stateOf(HostTrust::UNVERIFIED, true, "dns"));
  QQuickItem* sheet = item("sheet");
  QQuickItem* report = item("secureChainReport");

  // No handler for mailto: the alert, and "Copy address" leaves exactly the address.
  QGuiApplication::clipboard()->setText("something else");
  // The workspace has no handlers yet. The clipboard was given other text first, so finding the
  // address there later proves that "Copy address" put it there.
  QMetaObject::invokeMethod(report, "action");
  EXPECT_TRUE(sheet->property("showsNoMailApp").toBool());
  EXPECT_TRUE(opener.opened.empty());
  QQuickItem* message = overlay("noMailAppMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->property("text").toString(), "Write to " + ChainReport().supportAddress() + ".");
  QMetaObject::invokeMethod(overlay("noMailAppCopy"), "action");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), ChainReport().supportAddress());
  EXPECT_FALSE(sheet->property("showsNoMailApp").toBool());

  // A handler: opened, no alert.
  workspace.handlers["mailto"] = {"mail.desktop", "Mail"};
  // The alert was closed by "Copy address", so its staying away now is the work of the new
  // handler. The list of opened addresses then holds this one alone, which also shows that the
  // first press opened nothing.
  QMetaObject::invokeMethod(report, "action");
  EXPECT_FALSE(sheet->property("showsNoMailApp").toBool());
  EXPECT_EQ(opener.opened, std::vector<std::string>{"mailto:help@example.com?subject=Chain"});

  // The opener refusing, or no address at all: the alert again.
  opener.accepts = false;
  // The handler is still registered, so this is the other way to fail: the opener is asked and
  // says no.
  QMetaObject::invokeMethod(report, "action");
  EXPECT_TRUE(sheet->property("showsNoMailApp").toBool());
  // Lowered by hand, since the alert is still up from the refused opening. Without this the last
  // expectation would hold even if the missing address did nothing.
  sheet->setProperty("showsNoMailApp", false);
  sheet->setProperty("reportURL", QVariant());
  QMetaObject::invokeMethod(report, "action");
  EXPECT_TRUE(sheet->property("showsNoMailApp").toBool());
}

// With a screen reader listening, the alert is a dialog named by its title and described by its
// message, the keyboard (and the reader's focus) on "Copy address" in it as it opens.
TEST_F(SecureChainViews, ItsNoMailAppAlertIsHeardAsADialogNamedByItsTitleFromCopyAddress) {
  platform::uitest::ScreenReader reader;
  ASSERT_NE(loadReportingSheet(), nullptr);
  chain()->setChain(stateOf(HostTrust::UNVERIFIED, true, "dns"));
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  // Drops what was heard while the sheet loaded and the window became active, so that the focus
  // moves looked at below come from the press on.
  reader.clear();
  QMetaObject::invokeMethod(item("secureChainReport"), "action");
  QObject* alert = view.root()->findChild<QObject*>("noMailAppAlert");
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); })) << "the alert did not open";
  QQuickItem* copy = overlay("noMailAppCopy");
  ASSERT_NE(copy, nullptr);
  // (The button's own control, inside the design kit's button.)
  const auto inCopy = [&](QObject* object) {
    // Climbs from the focused object through its parents, because the keyboard lands on a control
    // inside the button and not on the item that carries the object name. An object that is not an
    // item, or null, gives false.
    for (auto* at = qobject_cast<QQuickItem*>(object); at != nullptr; at = at->parentItem()) {
      if (at == copy) return true;
    }
    return false;
  };
  // The alert counting as open doesn't mean that the reader has heard the keyboard arrive, so this
  // is a wait of its own. It looks at the last move, since earlier ones may pass through other
  // items.
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && inCopy(reader.focusMoves().back().object); }))
      << "the reader did not hear the keyboard land on Copy address; the keyboard is on "
      << (view.window()->activeFocusItem() != nullptr ? view.window()->activeFocusItem()->metaObject()->className() : "nothing")
      << ", " << reader.focusMoves().size() << " moves heard";
  const platform::uitest::FocusMove& heard = reader.focusMoves().back();
  ASSERT_FALSE(heard.dialogs.empty()) << platform::uitest::describe(heard);
  EXPECT_EQ(heard.dialogs.front().role, QAccessible::Dialog);
  EXPECT_EQ(heard.dialogs.front().name, "No email app is set up");
  EXPECT_EQ(heard.dialogs.front().description, "Write to " + ChainReport().supportAddress() + ".");
  EXPECT_EQ(heard.object, view.window()->activeFocusItem());
  EXPECT_EQ(heard.focused.name, "Copy address");
}

// As the chip opens the sheet, a reader is told only of what the sheet shows, in each state:
// nothing of its alert, which is not shown ("OK" and "Copy address" were heard in a nameless
// dialog), nor of "Check again" and "Report a problem" on a chain that offers no retry, nor of
// the inline twin a text button keeps hidden; the sheet shows named by the headline it shows (it
// was told by the one it had as it last closed); and a button's hint is the button's (it was told
// on a nameless filler around it).
TEST_F(SecureChainViews, OpeningTheSheetTellsAReaderOnlyWhatItShows) {
  // The application's rule of what a reader is told.
  platform::ShownAccessibility::install();
  // The rule above is in place before the reader listens and before the view is made, so it covers
  // the sheet's events from the first.
  platform::uitest::ScreenReader reader;
  ASSERT_NE(load(R"(
  ComposerTrustChip {
    objectName: "chip"
    chain: SecureChainView { objectName: "chain" }
  })"), nullptr);
  SecureChainState reconnecting = stateOf(HostTrust::VERIFIED);
  reconnecting.checking = true;
  // `unanswered` is what sets this state apart from a plain repeated check of a verified host,
  // which keeps "Private from end to end" and hides the buttons. With it the headline speaks of
  // reconnecting and the buttons show.
  reconnecting.unanswered = true;
  const struct {
    const char* name;
    SecureChainState state;
    QString headline;
    bool actions;
  } rows[] = {
      {"private from end to end", stateOf(HostTrust::VERIFIED), "Private from end to end", false},
      {"reconnecting to your host", reconnecting, "Reconnecting to your host", true},
      {"can't reach your host", stateOf(HostTrust::UNVERIFIED, true, "dns"), u"Can’t reach your host"_qs, true},
  };
  QObject* popup = item("chip")->findChild<QObject*>("secureChainPopup");
  ASSERT_NE(popup, nullptr);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    chain()->setChain(row.state);
    // Lets the events of the new state run out before the reader is cleared, so that what is heard
    // afterwards comes from opening the sheet.
    platform::uitest::nextMainTurns();
    reader.clear();
    click(item("chip"));
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool() && overlay("secureChainSheet") != nullptr; }));
    platform::uitest::nextMainTurns();
    ASSERT_EQ(overlay("secureChainTitle")->property("text").toString(), row.headline);
    bool sheetHeard = false;
    // The sheet is told it shows by the headline it shows.
    QObject* sheetItem = popup->property("contentItem").value<QQuickItem*>()->parentItem();
    bool shownHeard = false;
    // Goes through everything told since the click. The two flags keep the loop from passing on
    // silence: with no events at all, none of the checks inside it would run.
    for (const platform::uitest::Told& told : reader.told()) {
      // The name as it was spoken with the event is compared, not the name now. From the second
      // row on, a sheet still named by its last headline would be caught here.
      if (told.type == QAccessible::ObjectShow && told.object == sheetItem) {
        shownHeard = true;
        EXPECT_EQ(told.spoken.name, row.headline) << "told it shows as " << platform::uitest::describe(told);
      }
      // What has just been hidden is rightly not shown, so news of hiding is exempt from the
      // checks that follow.
      if (told.type == QAccessible::ObjectHide) continue;
      EXPECT_TRUE(told.shown) << "told of what is not shown: " << platform::uitest::describe(told);
      // (What showed only while the sheet was being made, before its own rules hid it, never showed.)
      EXPECT_TRUE(told.object.isNull() || platform::uitest::shownToAReaderNow(told.object))
          << "told of what does not show: " << platform::uitest::describe(told);
      // (A move of what holds the button, in no reader's words, is passed over.)
      EXPECT_FALSE(told.type != QAccessible::LocationChanged && told.spoken.name.isEmpty() &&
                   !told.spoken.description.isEmpty())
          << "a hint told on something without a name: " << platform::uitest::describe(told);
      if (told.spoken.name == "Close privacy details") sheetHeard = true;
    }
    EXPECT_TRUE(sheetHeard) << "nothing of the sheet was told";
    EXPECT_TRUE(shownHeard) << "the sheet was not told to show";
    QQuickItem* report = overlay("secureChainReport");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->isVisible(), row.actions);
    if (row.actions) {
      // The shown button a reader reaches, with its hint.
      QQuickItem* button = itemIn(itemIn(report, "kitTextButton"), "textButton");
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(accessibleText(button, QAccessible::Name), "Report a problem");
      EXPECT_EQ(accessibleText(button, QAccessible::Description), "Opens an email to Vorla support with details of this check");
    }
    // Closes the sheet by the chip's own property, so the next row's click opens it again. The
    // wait below also asks for the sheet to be gone from the overlay, or the next row could find
    // the items of the old one.
    item("chip")->setProperty("showsChain", false);
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool() && overlay("secureChainSheet") == nullptr; }))
        << "the sheet did not close";
  }
}

// Opened by a click on the chip (which leaves the keyboard where it was), the sheet takes the
// keyboard: a reader hears its first control within the dialog named by its headline; closed by
// Escape, it gives the keyboard back to where it was.
TEST_F(SecureChainViews, TheSheetOpenedByAClickTakesTheKeyboardAndGivesItBack) {
  // The application's rule that gives the keyboard back as a layer closes.
  platform::PopupPointerRule::install();
  platform::uitest::ScreenReader reader;
  ASSERT_NE(load(R"(
  Column {
    TextInput { objectName: "field"; width: 200; height: 30; Accessible.role: Accessible.EditableText; Accessible.name: "Message" }
    ComposerTrustChip {
      objectName: "chip"
      chain: SecureChainView { objectName: "chain" }
    }
  })"), nullptr);
  chain()->setChain(stateOf(HostTrust::VERIFIED));
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* field = item("field");
  // Gives the keyboard a known place to come back to. The assertion after it matters, because the
  // final check would prove nothing if the field had not held the keyboard before.
  click(field);
  ASSERT_TRUE(field->hasActiveFocus());
  reader.clear();
  click(item("chip"));
  QObject* popup = item("chip")->findChild<QObject*>("secureChainPopup");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); })) << "the sheet did not open";
  // Three things together: the reader heard a move, the move was to the item that holds the
  // keyboard now, and that item is not the field. A move heard on the way to the final control
  // doesn't satisfy it.
  ASSERT_TRUE(waitUntil([&] {
    return !reader.focusMoves().empty() && reader.focusMoves().back().object == view.window()->activeFocusItem() &&
           !field->hasActiveFocus();
  })) << "no control in the sheet took the keyboard";
  const platform::uitest::FocusMove& heard = reader.focusMoves().back();
  EXPECT_EQ(heard.focused.role, QAccessible::Button) << platform::uitest::describe(heard);
  ASSERT_FALSE(heard.dialogs.empty()) << platform::uitest::describe(heard);
  EXPECT_EQ(heard.dialogs.front().name, "Private from end to end") << platform::uitest::describe(heard);
  // The key goes to the window and so reaches whatever holds the keyboard, as a person's would. It
  // would not close the sheet if the keyboard had stayed outside it.
  QTest::keyClick(view.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); })) << "the sheet stayed open";
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << "the keyboard is not back in the field";
}

// ---- The rail ----

TEST_F(SecureChainViews, TheRailsDotsFollowTheClock) {
  ASSERT_NE(load(R"(
  Column {
    ChainRailView { objectName: "first"; width: 44; height: 64; rail: 0; leg: 0 }
    ChainRailView { objectName: "second"; width: 44; height: 64; rail: 1; leg: 1 }
    ChainRailView { objectName: "broken"; width: 44; height: 64; rail: 2; leg: 0 }
  })"), nullptr);
  // A thousand whole rounds of 2.4 seconds, so phase 0. Adding 1.2 gives 1.2 / 2.4 = 0.5, and
  // adding 0.6 gives 0.25.
  const double base = 2.4 * 1000;
  clock.set(atReference(base + 1.2));  // phase 0.5
  // Each rail reads the clock at its next frame.
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* first = itemIn(item("first"), "chainRailDot");
    QQuickItem* second = itemIn(item("second"), "chainRailDot");
    return first != nullptr && second != nullptr && std::abs(first->y() + 4 - 64) < 1e-3 &&
           std::abs(second->y() + 4) < 1e-3;
  }));
  // At phase 0.5 the first leg's dot has reached the bottom of its rail, at 64, while the second
  // leg's is at the top of its own, at 0. Both are fully faded at these ends, so a dot passes from
  // one rail to the next without a jump being seen.
  QQuickItem* firstDot = itemIn(item("first"), "chainRailDot");
  QQuickItem* secondDot = itemIn(item("second"), "chainRailDot");
  EXPECT_NEAR(firstDot->opacity(), 0, 1e-4);
  EXPECT_NEAR(secondDot->opacity(), 0, 1e-4);

  clock.set(atReference(base + 0.6));  // phase 0.25
  // The first leg takes half the round, so phase 0.25 is half of its way: 32 of 64, where the dot
  // is fully opaque. The same dot is looked at as before, now moved by the clock being set back.
  ASSERT_TRUE(waitUntil([&] { return std::abs(firstDot->y() + 4 - 32) < 1e-3; }));
  EXPECT_NEAR(firstDot->opacity(), 1, 1e-4);

  // A broken rail has no dot item at all, whereas the cross exists on both kinds of rail and is
  // shown or hidden.
  EXPECT_EQ(itemIn(item("broken"), "chainRailDot"), nullptr);
  EXPECT_TRUE(itemIn(item("broken"), "chainRailCross")->isVisible());
  EXPECT_FALSE(itemIn(item("first"), "chainRailCross")->isVisible());

  // With reduced motion the dot is removed and not just stopped. Its removal may come at a later
  // turn of the loop, hence the wait.
  view.root()->setProperty("reduce", true);
  EXPECT_TRUE(waitUntil([&] { return itemIn(item("first"), "chainRailDot") == nullptr; }));
}

// ---- The pill and glyph ----

TEST_F(SecureChainViews, ThePillCelebratesOnlyArrivalsAtSecureWhileShown) {
  ASSERT_NE(load(R"(
  Column {
    ComposerStatusPill { objectName: "pill"; status: 0 }
    ComposerStatusPill { objectName: "bornSecure"; status: 1 }
  })"), nullptr);
  QQuickItem* pill = item("pill");
  QQuickItem* glint = itemIn(pill, "composerStatusGlint");
  // A change to status 1 counts as an arrival: one seal and one sweep of the glint. Leaving for 2
  // adds nothing, and coming back makes it two of each.
  pill->setProperty("status", 1);
  EXPECT_EQ(pill->property("seals").toInt(), 1);
  EXPECT_EQ(glint->property("sweeps").toInt(), 1);
  EXPECT_EQ(itemIn(pill, "composerStatusLabel")->property("text").toString(), "Secure");
  pill->setProperty("status", 2);
  pill->setProperty("status", 1);
  EXPECT_EQ(pill->property("seals").toInt(), 2);
  EXPECT_EQ(glint->property("sweeps").toInt(), 2);
  // A pill made with status 1 has not arrived there, so opening a view over a secure chain doesn't
  // celebrate.
  EXPECT_EQ(item("bornSecure")->property("seals").toInt(), 0);
  EXPECT_EQ(itemIn(item("bornSecure"), "composerStatusGlint")->property("sweeps").toInt(), 0);

  MacTextSize::shared().setScale(1.6);
  // The height follows the text size up to a limit. At 0.85 it is 36 * 0.85 = 30.6, but at 1.6 the
  // same rule would give 57.6, and it is held at 44.
  EXPECT_DOUBLE_EQ(pill->property("minimumHeight").toDouble(), 44);
  MacTextSize::shared().setScale(0.85);
  EXPECT_DOUBLE_EQ(pill->property("minimumHeight").toDouble(), 30.6);
}

TEST_F(SecureChainViews, TheGlyphsIconColourAndPingFollowTheStatus) {
  ASSERT_NE(load(R"(
  ComposerStatusPill { objectName: "pill"; status: 0 })"), nullptr);
  QQuickItem* pill = item("pill");
  QQuickItem* glyph = itemIn(pill, "composerStatusGlyph");
  struct Row {
    int status;
    const char* icon;
    QColor tint;
    bool pings;
  };
  // Statuses 0 and 2 look the same and are the two that ping. Status 5 shares their icon and
  // differs by its tint, and status 4 has a fixed colour that is not one of the named assets.
  const Row rows[] = {
      {0, "ic_lock_open_fill", asset("secondaryTextColor"), true}, {1, "ic_lock_fill", asset("accent"), false},
      {2, "ic_lock_open_fill", asset("secondaryTextColor"), true}, {3, "ic_wifi_off", asset("secondaryTextColor"), false},
      {4, "ic_cloud_alert", QColor(245, 166, 35), false},          {5, "ic_lock_open_fill", asset("errorColor"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.icon);
    // One pill takes the statuses in turn, so a ping left over from an earlier row would be
    // noticed. The icon and tint must follow at once, while the ping may need a turn to come or
    // go.
    pill->setProperty("status", row.status);
    EXPECT_EQ(glyph->property("icon").toString(), row.icon);
    EXPECT_EQ(colorOf(glyph, "tint"), row.tint);
    // A view that goes is removed at the next turn of the loop.
    EXPECT_TRUE(waitUntil([&] { return (itemIn(glyph, "composerStatusPing") != nullptr) == row.pings; }));
  }

  // Reduce motion: no glint, ping or ring, and a bounce that peaks at 1.0.
  view.root()->setProperty("reduce", true);
  // Status 0 pings when motion is allowed, as the first row above shows, so finding no ping here
  // is down to reduced motion and not to the status.
  pill->setProperty("status", 0);
  EXPECT_TRUE(waitUntil([&] {
    return itemIn(glyph, "composerStatusPing") == nullptr && itemIn(glyph, "composerStatusRipple") == nullptr &&
           itemIn(pill, "composerStatusGlint") == nullptr;
  }));
  EXPECT_EQ(glyph->property("bouncePeak").toDouble(), 1.0);
  // Arriving at status 1 is what would start a glint, so this is the moment to see that none is
  // made. A bounce with its peak at 1.0 doesn't change the glyph's size, and it must come to rest
  // at that value.
  pill->setProperty("status", 1);
  EXPECT_EQ(itemIn(pill, "composerStatusGlint"), nullptr);
  EXPECT_TRUE(waitUntil([&] { return glyph->property("bounce").toDouble() == 1.0; }));
}

// ---- The chip ----

TEST_F(SecureChainViews, TheChipSpeaksItsStateAndChecksOncePerComingIntoView) {
  ASSERT_NE(load(R"(
  ComposerTrustChip {
    objectName: "chip"
    chain: SecureChainView { objectName: "chain" }
    onCheck: force => { if (force) root.forced += 1; else root.checks += 1 }
  })"), nullptr);
  QQuickItem* chip = item("chip");
  chain()->setChain(stateOf(HostTrust::VERIFIED));
  EXPECT_EQ(accessibleText(chip, QAccessible::Name), "Connection");
  EXPECT_EQ(chip->property("accessibilityValue").toString(), "Secure, Private AI");
  EXPECT_EQ(chip->property("accessibilityHint").toString(), "Shows how your chat stays private");
  // The effort is added to the end of the spoken value, which follows without a reload.
  chip->setProperty("effortLabel", "High");
  EXPECT_EQ(chip->property("accessibilityValue").toString(), "Secure, Private AI High");

  // The one check so far comes from the chip's first coming into view. Changes of state don't add
  // to it, but hiding and showing the chip does, which makes 2 below.
  EXPECT_EQ(count("checks"), 1);
  chain()->setChain(stateOf(HostTrust::UNVERIFIED, true, "dns"));  // a rebuild: no check
  EXPECT_EQ(count("checks"), 1);
  chip->setVisible(false);
  chip->setVisible(true);
  EXPECT_EQ(count("checks"), 2);
  EXPECT_EQ(count("forced"), 0);

  // Opening the sheet checks with force; closing it clears showsChain.
  click(chip);
  EXPECT_TRUE(chip->property("showsChain").toBool());
  // The sheet's check on opening reaches the chip's handler with `force` set, so it is counted
  // apart from the chip's own checks. It may come after the click has returned, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return count("forced") == 1; }));
  // A screen reader hears the sheet as a dialog named by its headline, which follows the chain.
  QObject* popup = chip->findChild<QObject*>("secureChainPopup");
  ASSERT_NE(popup, nullptr);
  auto* content = popup->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(content != nullptr && content->parentItem() != nullptr);
  // The popup's content sits in an item that Qt makes for the popup, and the dialog's role and
  // name are read from that parent, not from the content.
  QQuickItem* dialog = content->parentItem();
  EXPECT_EQ(accessibleText(dialog, QAccessible::Name), chain()->property("headlineTitle").toString());
  EXPECT_FALSE(accessibleText(dialog, QAccessible::Name).isEmpty());
  // The sheet is open while the chain changes, so the dialog's name has to change with it and not
  // stay as it was at opening.
  chain()->setChain(stateOf(HostTrust::VERIFIED));
  EXPECT_TRUE(waitUntil([&] { return accessibleText(dialog, QAccessible::Name) == "Private from end to end"; }))
      << accessibleText(dialog, QAccessible::Name).toStdString();
  chain()->setChain(stateOf(HostTrust::UNVERIFIED, true, "dns"));
  QQuickItem* again = overlay("secureChainCheckAgain");
  ASSERT_NE(again, nullptr);
  QMetaObject::invokeMethod(again, "action");
  // One forced check came from opening the sheet and one from this press.
  EXPECT_EQ(count("forced"), 2);
  QQuickItem* sheet = overlay("secureChainSheet");
  ASSERT_NE(sheet, nullptr);
  // Closing from within the sheet has to reach the chip's `showsChain`, or the chip would still
  // count the sheet as open. The unforced count is still 2 afterwards: neither opening nor closing
  // the sheet counts as the chip coming into view.
  QMetaObject::invokeMethod(sheet, "close");
  EXPECT_FALSE(chip->property("showsChain").toBool());
  EXPECT_EQ(count("checks"), 2);
}

}  // namespace
}  // namespace vorla::app::reply::secure_chain_views_test
