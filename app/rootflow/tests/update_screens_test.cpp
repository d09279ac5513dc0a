// The legal update and the forced update on screen (offscreen): the ticks and Continue, the
// document rows, the updater's states and the web site's answer, the text scale, and what each
// colour scheme draws.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFont>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/designkit/design_colors.hpp"
#include "app/rootflow/app_update.hpp"
#include "app/rootflow/legal_update.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/mac_updater.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/model/web_site.hpp"

namespace vorla::app::update_screens_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;

// The text size is stored in the user's settings: these tests keep theirs in a folder of their own.
const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-rootflow-tests");

// A missing interface gives a visible placeholder, so the comparison in the test fails with a
// readable value and no null pointer is followed.
QString accessibleText(QQuickItem* item, QAccessible::Text which) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(which) : QStringLiteral("<no interface>");
}

// fromUtf8 gets a bare pointer here, so it reads the host up to its terminating null character.
const QString kSite = QStringLiteral("https://") + QString::fromUtf8(model::WEB_SITE_HOST.data());

// A screen in a themed root whose open-URL action records each address and answers `accepts`.
QByteArray themed(const char* body) {
  // The literal leaves the root Item open and the tail closes it, so a body lands inside the root:
  // it can add properties to it, as the forced update's body does, and refer to it by id. The
  // opener records an address before it answers, so a refused open is listed as well.
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.RootFlow
Item {
  id: root
  width: 560; height: 760
  property var opened: []
  property bool accepts: true
  property int scheme: Environment.Light
  Environment.theme: AppTheme.theme
  Environment.colorScheme: root.scheme
  QtObject {
    id: opener
    function open(url) { root.opened = root.opened.concat([url]); return root.accepts }
  }
  Environment.openUrl: opener
)") + body + "\n}\n";
}

// Each test gets a fresh fixture and so a view of its own, but MacTextSize is shared by the whole
// process and has to be put back by hand.
class UpdateScreens : public ::testing::Test {
 protected:
  // The scale is reset on both sides: before, so that a stored or left-over size does not change
  // the layout, and after, so that a test that enlarges the text does not affect the next one.
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override { MacTextSize::shared().setScale(1.0); }

  // A load error is reported with ADD_FAILURE because the ASSERT macros cannot be used in a
  // function that returns a value. Callers must therefore check for null themselves. The window is
  // activated so that key presses reach it, and the properties are passed at load because a QML
  // required property has to be set on creation.
  QQuickItem* load(const char* body, const QVariantMap& properties = {}) {
    if (!view.loadText(themed(body), properties)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    EXPECT_TRUE(platform::uitest::activate(view.window()));
    return qobject_cast<QQuickItem*>(view.root());
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), name); }
  // The QML side holds a JavaScript array; this converts it to strings in the order in which the
  // addresses were opened.
  QStringList opened() const { return view.root()->property("opened").toStringList(); }
  void key(Qt::Key key) { QTest::keyClick(view.window(), key); }

  QmlView view;
};

// ---- The legal update ----------------------------------------------------------------------

constexpr const char* kLegal = R"(
  LegalUpdateView {}
)";

// The two ticks are independent switches and Continue is enabled only while both are on. Each
// enabled tap reports one acceptance, and the screen itself keeps no record that it has already
// accepted.
TEST_F(UpdateScreens, ContinueNeedsBothTicksIsNeverTheDefaultAndAcceptsOncePerTap) {
  ASSERT_NE(load(kLegal), nullptr);
  int accepted = 0;
  QQuickItem* screen = item("legalUpdateView");
  ASSERT_NE(screen, nullptr);
  // The coordinator is handed over after loading, and its callback only counts. The counter is a
  // local captured by reference, so taps must stay within this test.
  screen->setProperty("coordinator", QVariant::fromValue(new LegalUpdateCoordinator([&] { ++accepted; }, screen)));
  QQuickItem* agreement = item("legalUpdateAgreement");
  QQuickItem* age = item("legalUpdateAge");
  QQuickItem* button = item("legalUpdateContinue");
  ASSERT_TRUE(agreement && age && button);
  QQuickItem* hero = item("legalUpdateHero");
  EXPECT_EQ(hero->property("headline").toString(), "Terms and Privacy updated");
  EXPECT_EQ(hero->property("description").toString(),
            "Review the current Terms of Service and Privacy Policy before continuing to use Vorla.");
  EXPECT_EQ(agreement->property("label").toString(), "I agree to the Terms of Service and acknowledge the Privacy Policy.");
  EXPECT_EQ(age->property("label").toString(), QString::fromUtf8("I\u2019m 18 or older."));
  EXPECT_EQ(button->property("title").toString(), "Continue");
  EXPECT_FALSE(button->property("isDefault").toBool());
  // Title, hint and disabled state are read from the outer button, but taps go to the control
  // inside it that receives them.
  QQuickItem* kit = findItem(button, "prominentKitButton");

  // None, then either one alone: disabled, and a tap calls nothing.
  for (QQuickItem* tick : {static_cast<QQuickItem*>(nullptr), agreement, agreement, age}) {
    // The four passes leave the ticks at none, agreement on, agreement off again, and age alone.
    // The repeated entry is the untick that makes the last pass test age by itself.
    if (tick) platform::uitest::click(tick);
    EXPECT_TRUE(button->property("isDisabled").toBool());
    platform::uitest::click(kit);
    EXPECT_EQ(accepted, 0);
  }
  // Age is still ticked from the loop, so this single click completes the pair.
  platform::uitest::click(agreement);
  EXPECT_FALSE(button->property("isDisabled").toBool());
  platform::uitest::click(kit);
  EXPECT_EQ(accepted, 1);
  platform::uitest::click(kit);
  // A second tap counts again: nothing in the screen blocks repeated acceptance while both ticks
  // stay on.
  EXPECT_EQ(accepted, 2);
  // Return is not the button's, even enabled.
  key(Qt::Key_Return);
  EXPECT_EQ(accepted, 2);
  // Accepting keeps the ticks; unticking one disables Continue again.
  EXPECT_TRUE(screen->property("legalAcknowledged").toBool());
  EXPECT_TRUE(screen->property("adultConfirmed").toBool());
  // Age goes off while the agreement stays on, so the count must remain at 2 after the next tap.
  platform::uitest::click(age);
  EXPECT_TRUE(button->property("isDisabled").toBool());
  platform::uitest::click(kit);
  EXPECT_EQ(accepted, 2);
}

// No coordinator is set here, so the document rows are shown to work without one.
TEST_F(UpdateScreens, TheDocumentsOpenTickedOrNotAndAnAddressThatDoesNotParseOpensNothing) {
  ASSERT_NE(load(kLegal), nullptr);
  QQuickItem* screen = item("legalUpdateView");
  const QString terms = QString::fromStdString(flowcoordinator::OnboardingLegalConfig::TERMS_URL);
  const QString privacy = QString::fromStdString(flowcoordinator::OnboardingLegalConfig::PRIVACY_POLICY_URL);
  platform::uitest::click(item("privacyRow"));
  platform::uitest::click(item("legalUpdateAgreement"));
  platform::uitest::click(item("legalUpdateAge"));
  platform::uitest::click(item("termsRow"));
  // Privacy was tapped before the ticks and Terms after them, so the order of the list proves that
  // the rows open in both situations.
  EXPECT_EQ(opened(), (QStringList{privacy, terms}));
  EXPECT_TRUE(terms.endsWith("/terms") && privacy.endsWith("/privacy"));
  // Opening a document leaves the tick as it was.
  EXPECT_TRUE(screen->property("legalAcknowledged").toBool());

  // The rows read their addresses from this object at the time of the tap, so changing its texts
  // is enough to test bad addresses without loading the screen again.
  auto* documents = screen->property("documents").value<LegalUpdateDocuments*>();
  ASSERT_NE(documents, nullptr);
  // Each text goes into both documents and both rows are tapped, which makes eight taps that must
  // add nothing to the two addresses already recorded. One text lacks a scheme, another has a
  // scheme but no host.
  for (const char* unparsable : {"", "vorla.example/terms", "https://", "javascript:alert(1)"}) {
    documents->setTermsText(QString::fromUtf8(unparsable));
    documents->setPrivacyPolicyText(QString::fromUtf8(unparsable));
    platform::uitest::click(item("termsRow"));
    platform::uitest::click(item("privacyRow"));
  }
  EXPECT_EQ(opened().size(), 2);
}

// ---- The forced update ---------------------------------------------------------------------

constexpr const char* kUpdate = R"(
  required property MacUpdater testUpdater
  AppUpdateView { updater: root.testUpdater }
)";

// An updater in one of the screen's four states, counting its installs and checks.
struct ScriptedUpdater {
  // The updater belongs to the parent passed in, while its actions point back at this struct. The
  // struct must therefore stay where it was built: the actions of a copy would still count in the
  // original.
  explicit ScriptedUpdater(QObject* parent) : updater(new MacUpdater(parent)) {
    updater->setInstallAction([this] { ++installs; });
  }
  // An empty function is how the updater is told that it cannot check. Both values are written on
  // every call, so nothing from an earlier state remains.
  void set(std::optional<MacPendingUpdate> pending, bool canCheck) {
    updater->setPendingUpdate(pending);
    updater->setCheck(canCheck ? std::function<void()>([this] { ++checks; }) : std::function<void()>());
  }
  MacUpdater* updater;
  int installs = 0;
  int checks = 0;
};

// One button has three possible actions, and the updater's state picks one: install a ready
// update, else check if it can, else open the web site. The hint and the note have to agree with
// that choice.
TEST_F(UpdateScreens, TheUpdatersStateChoosesTheHintTheNoteAndWhatTheButtonDoes) {
  QObject owner;
  ScriptedUpdater scripted(&owner);
  // The view declares testUpdater as required, so it must be supplied with the load. At this point
  // the updater has neither a pending update nor a check.
  ASSERT_NE(load(kUpdate, {{"testUpdater", QVariant::fromValue(scripted.updater)}}), nullptr);
  const QString host = QString::fromUtf8(model::WEB_SITE_HOST.data());
  QQuickItem* hero = item("appUpdateHero");
  EXPECT_EQ(hero->property("iconName").toString(), "ic_download");
  EXPECT_EQ(hero->property("headline").toString(), "Update Vorla");
  EXPECT_EQ(hero->property("description").toString(),
            QString::fromUtf8("This version of Vorla is too old for your family\u2019s host. Update to keep chatting. "
                              "Your conversations are kept."));
  QQuickItem* button = item("appUpdateButton");
  QQuickItem* note = item("appUpdateNote");
  EXPECT_EQ(button->property("title").toString(), "Update Vorla");
  EXPECT_FALSE(button->property("isDefault").toBool());
  EXPECT_EQ(note->property("text").toString(),
            "Download the latest version of Vorla from " + host + " and install it, then open Vorla again.");
  QQuickItem* kit = findItem(button, "prominentButton");
  ASSERT_NE(kit, nullptr);

  // The three numbers are the calls expected from a single tap, and in each row exactly one of
  // them is 1, so a tap that does two things fails.
  struct Row {
    const char* name;
    std::optional<MacPendingUpdate> pending;
    bool canCheck;
    QString hint;
    bool note;
    int installs, checks, opens;
  };
  const QString checkHint = "Checks for a new version of Vorla";
  // Ready installs even though checking is unavailable. Found behaves like having no update as
  // long as a check is possible. Only the last row, with neither, shows the note and opens the
  // site.
  const Row rows[] = {
      {"ready", MacPendingUpdate::ready, false, "Relaunches Vorla on the new version", false, 1, 0, 0},
      {"found", MacPendingUpdate::found, true, checkHint, false, 0, 1, 0},
      {"none, able", std::nullopt, true, checkHint, false, 0, 1, 0},
      {"none, unable", std::nullopt, false, "Opens " + host + ", where you can download the latest version", true, 0, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The state changes while the screen is up, so the rows also prove that the hint, the note and
    // the action follow the updater without a reload.
    scripted.set(row.pending, row.canCheck);
    scripted.installs = scripted.checks = 0;
    // Counts and addresses start from zero for each row; otherwise an earlier tap would be added
    // to this row's totals.
    view.root()->setProperty("opened", QVariantList());
    EXPECT_EQ(button->property("hint").toString(), row.hint);
    // A screen reader has to hear the same hint, and it reads it from the inner control, not from
    // the outer button's property.
    EXPECT_EQ(accessibleText(kit, QAccessible::Description), row.hint);
    EXPECT_EQ(note->isVisible(), row.note);
    platform::uitest::click(kit);
    EXPECT_EQ(scripted.installs, row.installs);
    EXPECT_EQ(scripted.checks, row.checks);
    EXPECT_EQ(opened().size(), row.opens);
  }
  // The list was last emptied for the "none, unable" row, so it holds just that row's address.
  EXPECT_EQ(opened(), QStringList{kSite});
}

// The note has two reasons to show: the updater cannot act, or the last open was refused. The test
// turns them on and off separately to prove that either one is enough.
TEST_F(UpdateScreens, ARefusedOpenKeepsTheNoteUntilAnAcceptedOneEvenWhenTheUpdaterCanActAgain) {
  QObject owner;
  ScriptedUpdater scripted(&owner);
  ASSERT_NE(load(kUpdate, {{"testUpdater", QVariant::fromValue(scripted.updater)}}), nullptr);
  auto* state = item("appUpdateView")->property("state").value<AppUpdateState*>();
  ASSERT_NE(state, nullptr);
  QQuickItem* note = item("appUpdateNote");
  QQuickItem* kit = findItem(item("appUpdateButton"), "prominentButton");
  EXPECT_FALSE(state->openFailed());

  // From here the opener still records the address but answers false, which is what the state
  // keeps as a failed open.
  view.root()->setProperty("accepts", false);
  platform::uitest::click(kit);
  EXPECT_TRUE(state->openFailed());
  EXPECT_TRUE(note->isVisible());
  // The updater can check now: the note stays, and the button checks instead of opening.
  scripted.set(std::nullopt, true);
  EXPECT_TRUE(note->isVisible());
  platform::uitest::click(kit);
  EXPECT_EQ(scripted.checks, 1);
  // The count is still 1, from the refused attempt, so the second tap went to the updater and not
  // to the site.
  EXPECT_EQ(opened().size(), 1);
  // A check does not clear the failure; only an accepted open does.
  EXPECT_TRUE(state->openFailed());

  // Unable again, and the site opens: cleared, the note shown only because the updater cannot act.
  scripted.set(std::nullopt, false);
  view.root()->setProperty("accepts", true);
  platform::uitest::click(kit);
  EXPECT_FALSE(state->openFailed());
  EXPECT_TRUE(note->isVisible());
  scripted.set(std::nullopt, true);
  // Both reasons are gone now: the open was accepted and the updater can check.
  EXPECT_FALSE(note->isVisible());
  // Two entries, the refused attempt and the accepted one; the tap that checked added none.
  EXPECT_EQ(opened(), (QStringList{kSite, kSite}));
}

// The input must be a bare host. A path, a space, a user name or a query makes the function return
// nullopt; it does not trim the text into something usable.
TEST(AppUpdateAddress, TheSiteIsItsHomePageOverHttpsAndAHostThatMakesNoAddressGivesNone) {
  EXPECT_EQ(webSiteHomeAddress("vorla.example"), QStringLiteral("https://vorla.example"));
  for (const char* host : {"", "vorla.example/downloads", "exa mple.com", "user@vorla.example", "vorla.example?x=1"}) {
    EXPECT_EQ(webSiteHomeAddress(host), std::nullopt) << host;
  }
  ASSERT_TRUE(productWebSiteAddress().has_value());
  EXPECT_EQ(*productWebSiteAddress(), kSite);
  // Equal addresses show that each call returns a reference to one stored value, so a caller may
  // keep the reference.
  EXPECT_EQ(&productWebSiteAddress(), &productWebSiteAddress());
}

// ---- Both screens ---------------------------------------------------------------------------

TEST_F(UpdateScreens, TheHeadlinesDescriptionAndNoteFollowTheTextSize) {
  QObject owner;
  ScriptedUpdater scripted(&owner);
  ASSERT_NE(load(R"(
  required property MacUpdater testUpdater
  Row {
    LegalUpdateView { width: 280; height: 760 }
    AppUpdateView { width: 280; height: 760; updater: root.testUpdater }
  })", {{"testUpdater", QVariant::fromValue(scripted.updater)}}),
            nullptr);
  // The order is fixed and the checks below use it by index: 0 and 1 are the legal headline and
  // description, 2 and 3 the update's, and 4 is the note.
  auto sizes = [&] {
    return std::vector<double>{
        item("legalUpdateHero")->property("headlineFont").value<QFont>().pointSizeF(),
        item("legalUpdateHero")->property("descriptionFont").value<QFont>().pointSizeF(),
        item("appUpdateHero")->property("headlineFont").value<QFont>().pointSizeF(),
        item("appUpdateHero")->property("descriptionFont").value<QFont>().pointSizeF(),
        item("appUpdateNote")->property("font").value<QFont>().pointSizeF(),
    };
  };
  const std::vector<double> normal = sizes();
  // Ratios are compared because a common conversion factor for font sizes cancels out. A headline
  // of 32 over a description of 15.5 gives about 2.06, and over a note of 13 about 2.46.
  EXPECT_NEAR(normal[0] / normal[1], 32 / 15.5, 1e-6);
  EXPECT_NEAR(normal[2] / normal[4], 32 / 13.0, 1e-6);
  // The screens stay loaded while the scale changes, so the fonts must be bound to it and not
  // merely read once at creation.
  MacTextSize::shared().setScale(1.3);
  const std::vector<double> larger = sizes();
  for (std::size_t i = 0; i < normal.size(); ++i) EXPECT_NEAR(larger[i], normal[i] * 1.3, 1e-6) << i;
}

// What a person sees in each scheme: the screen's background and the ticked row's accent box.
TEST_F(UpdateScreens, EachSchemeDrawsItsBackgroundAndTheTickedRowInItsAccent) {
  // The agreement starts ticked through its property, so the accent box is drawn without a click.
  ASSERT_NE(load(R"(
  LegalUpdateView { legalAcknowledged: true }
)"),
            nullptr);
  QQuickItem* box = findItem(item("legalUpdateAgreement"), "acknowledgmentBox");
  ASSERT_NE(box, nullptr);
  for (platform::ColorScheme scheme : {platform::ColorScheme::Light, platform::ColorScheme::Dark}) {
    SCOPED_TRACE(scheme == platform::ColorScheme::Dark ? "dark" : "light");
    // The QML property is an int, so the enum is cast. The same view is then drawn again in the
    // other scheme, which also tests the change at run time.
    view.root()->setProperty("scheme", static_cast<int>(scheme));
    const QImage shot = view.window()->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QColor background = DesignColors::asset("backgroundColor").in(scheme);
    // Four pixels from the left edge at half height is outside the content, where only the
    // background is drawn.
    const QColor drawn = shot.pixelColor(4, shot.height() / 2);
    // rgb() leaves transparency out, so only the red, green and blue parts have to match.
    EXPECT_EQ(drawn.rgb(), background.rgb()) << drawn.name().toStdString() << " " << background.name().toStdString();
    // Two pixels in from the box's left edge, at half height, lies on the fill and away from the
    // tick mark in the middle. The scene point is used directly as an image pixel, which needs a
    // device pixel ratio of 1.
    const QPointF inside = box->mapToScene(QPointF(2, box->height() / 2));
    const QColor accent = DesignColors::asset("accent").in(scheme);
    const QColor tick = shot.pixelColor(inside.toPoint());
    EXPECT_EQ(tick.rgb(), accent.rgb()) << tick.name().toStdString() << " " << accent.name().toStdString();
    // The picture is saved only when the variable is set. The folder must already exist, since
    // QImage::save does not create it, and a failed save does not fail the test.
    if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      shot.save(QString::fromUtf8(folder) + (scheme == platform::ColorScheme::Dark ? "/legal_update_dark.png"
                                                                                   : "/legal_update_light.png"));
    }
  }
}

}  // namespace
}  // namespace vorla::app::update_screens_test
