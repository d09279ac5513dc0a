// The devices and access activity pages offscreen, over trusted devices view models that follow
// the test's own streams, with every call of the pages recorded in order.
#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/components/row_option.hpp"
#include "app/settings/security_pages.hpp"
#include "app/settings/trusted_devices_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::security_pages_ui_test {
namespace {

using family::DeviceFormFactor;
using family::DeviceListing;
using family::TrustedDevice;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::AccessChangeItem;
using sharedviewmodel::AccessChangeKind;
namespace td = sharedviewmodel::trusted_devices;

// The label is applied to listed devices only. An unverified one drops it, so the argument may be
// left empty there. The platform is the same for all, which gives a listed row a subtitle even
// without activity.
TrustedDevice device(std::string id, std::string label, DeviceListing listing = DeviceListing::LISTED) {
  TrustedDevice d;
  d.deviceId = std::move(id);
  d.listing = listing;
  d.platform = "Linux";
  if (listing == DeviceListing::LISTED) d.verifiedLabel = std::move(label);
  return d;
}

// This device is fixed as "me". The pages name their rows after the id, so the tests find it as
// "deviceRow_me" and a device "b" as "deviceRow_b".
td::Content contentOf(std::vector<TrustedDevice> devices) {
  td::Content content;
  content.snapshot.accountId = "acc";
  content.snapshot.currentDeviceId = "me";
  content.snapshot.trustedDevices = std::move(devices);
  return content;
}

// A test usually sets a stream, calls show() and then reads the item tree. Later values set on the
// streams reach the page asynchronously, so they are awaited with waitUntil before anything is
// checked. Both test groups below are aliases of this one class.
class SecurityPages_ : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text scale is held by a shared object and would otherwise carry over from a test that
    // changed it, so it is fixed before any page is laid out.
    MacTextSize::shared().setScale(1.0);
    // The hook records instead of acting. A call with an argument becomes "revoke b", one without
    // becomes its name alone, so a test compares both kinds in a single ordered list.
    SecurityPages::setCallsForTesting([this](const QString& name, const QString& argument) {
      calls.push_back(argument.isEmpty() ? name.toStdString() : name.toStdString() + " " + argument.toStdString());
    });
  }
  void TearDown() override {
    // The view goes before the model, because its QML holds a plain pointer to it. The hook
    // captures this fixture, so it is removed before the fixture itself goes away.
    view.reset();
    model.reset();
    SecurityPages::setCallsForTesting(nullptr);
  }

  // The argument is the name of the QML type, which is spliced into the source text below.
  // Whatever the streams hold at this moment is what the page starts from.
  void show(const char* page) {
    // The model's own dismissal is written into the same list as the page's calls, under different
    // words. A test can therefore tell which of the two came and in which order.
    model = std::make_unique<TrustedDevicesViewModel>(TrustedDevicesStreams{
        .uiState = state.asStateStream(),
        .pinStatus = pin.asStateStream(),
        .changes = changes.asStateStream(),
        .isAuthenticatingForPin = authenticating.asStateStream(),
        .dismissError = [this] { calls.push_back("closed the error"); }});
    view = std::make_unique<QmlView>();
    // The root resolves the three colours under the same theme and colour scheme as the page
    // beneath it. Tests compare a badge with these properties and need no fixed colour values,
    // which would depend on the scheme.
    const QByteArray text = QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
Item {
  width: 640; height: 900
  Environment.theme: AppTheme.theme
  property TrustedDevicesViewModel model
  readonly property color errorColor: DesignColors.asset("errorColor", Environment.colorScheme)
  readonly property color secondaryColor: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
  readonly property color accentColor: DesignColors.asset("accent", Environment.colorScheme)
  )") + page + R"( { anchors.fill: parent; viewModel: parent.model }
}
)";
    ASSERT_TRUE(view->loadText(text, {{"model", QVariant::fromValue<QObject*>(model.get())}})) << view->errors().toStdString();
    ASSERT_TRUE(platform::uitest::activate(view->window()));
  }
  // Null means either that there is no such item or that it is hidden, since isVisible() is also
  // false under a hidden parent. Tests that require an item not to exist at all use findItem
  // directly.
  QQuickItem* shown(const QString& name, QQuickItem* under = nullptr) const {
    QQuickItem* found = findItem(under ? under : view->root(), name);
    return found && found->isVisible() ? found : nullptr;
  }
  QColor color(const char* name) const { return view->root()->property(name).value<QColor>(); }
  // A hidden or missing subtitle reads as an empty string, so a test that expects text fails on
  // the comparison instead of on a null item.
  QString subtitleOf(const QString& row) const {
    QQuickItem* subtitle = shown("settingsRowSubtitle", findItem(view->root(), row));
    return subtitle ? subtitle->property("text").toString() : QString();
  }
  QColor badgeTintOf(const QString& row) const {
    // The badge carries no name of its own here: it is taken as the first child of the row's
    // leading item. Placing another item before it would make the tint and icon checks read the
    // wrong one.
    return findItem(findItem(view->root(), row), "settingsRowLeading")->childItems().value(0)->property("tint").value<QColor>();
  }
  int contextItems(const QString& row) const {
    QObject* menu = findItem(view->root(), row)->findChild<QObject*>("deviceContextMenu");
    // The -1 keeps a missing menu apart from a menu without entries, and the tests below expect
    // exactly 0 for a row that has a menu but nothing to offer.
    return menu ? menu->property("count").toInt() : -1;
  }
  RowOption* removeOption(const QString& row) const {
    // The first option found is returned. For a removable device that is the removal, as its menu
    // is shown below to hold a single entry.
    for (auto* option : findItem(view->root(), row)->findChildren<RowOption*>()) return option;
    return nullptr;
  }
  QQuickItem* openAlertButton(const char* alert, int index) const {
    QObject* popup = view->root()->findChild<QObject*>(alert);
    // An alert that exists but has not finished opening counts as not there yet. That lets
    // waitUntil poll this method until the button can be used.
    if (!popup || !popup->property("opened").toBool()) return nullptr;
    return findItem(popup->property("contentItem").value<QQuickItem*>(), QString("errorAlertButton%1").arg(index));
  }

  // The streams and the call list are declared before the model and the view, so they are
  // destroyed after them and outlive whatever still refers to them.
  platform::MutableStateStream<sharedviewmodel::TrustedDevicesUiState> state{td::Loading{}};
  platform::MutableStateStream<std::optional<family::PinSettingStatus>> pin{std::nullopt};
  platform::MutableStateStream<sharedviewmodel::AccessChanges> changes{sharedviewmodel::AccessChanges{}};
  platform::MutableStateStream<bool> authenticating{false};
  std::vector<std::string> calls;
  std::unique_ptr<TrustedDevicesViewModel> model;
  std::unique_ptr<QmlView> view;
};

using DevicesPage = SecurityPages_;
using ActivityPage = SecurityPages_;

TEST_F(DevicesPage, TheSignOutCardShowsFromTwoDevicesAndThisDeviceComesFirstWithoutOptions) {
  state.set(contentOf({device("me", "Desk")}));
  show("DevicesView");
  ASSERT_NE(shown("deviceRow_me"), nullptr);
  EXPECT_EQ(shown("devicesSignOutCard"), nullptr);

  // This device, unverified and listed last, still comes first: its unverified subtitle, the
  // secondary tint and no menu; the listed device has its menu.
  state.set(contentOf({device("b", "Laptop"), device("me", "", DeviceListing::UNVERIFIED)}));
  // The card needs two devices, so its appearance shows that the second content has reached the
  // page. The checks that follow can then read the rows without waiting again.
  ASSERT_TRUE(waitUntil([&] { return shown("devicesSignOutCard") != nullptr; }));
  auto* card = findItem(view->root(), "devicesCard");
  std::vector<QString> order;
  // The order is read from the children of the rows' common parent. Other children are skipped by
  // name, so separators or helper items do not disturb the comparison.
  for (QQuickItem* child : findItem(card, "deviceRow_me")->parentItem()->childItems()) {
    if (child->objectName().startsWith("deviceRow_")) order.push_back(child->objectName());
  }
  EXPECT_EQ(order, (std::vector<QString>{"deviceRow_me", "deviceRow_b"}));
  EXPECT_EQ(subtitleOf("deviceRow_me"), QString::fromUtf8("Couldn’t be verified · Vorla will remove it"));
  EXPECT_EQ(badgeTintOf("deviceRow_me"), color("secondaryColor"));
  EXPECT_EQ(badgeTintOf("deviceRow_b"), color("accentColor"));
  EXPECT_EQ(findItem(findItem(view->root(), "deviceRow_me"), "deviceOptions"), nullptr);
  // This device has a context menu object without entries, so opening it by other means than the
  // missing button offers no removal either.
  EXPECT_EQ(contextItems("deviceRow_me"), 0);
  ASSERT_NE(findItem(findItem(view->root(), "deviceRow_b"), "deviceOptions"), nullptr);
  EXPECT_EQ(findItem(findItem(view->root(), "deviceRow_b"), "deviceOptions")->property("accessibilityLabel").toString(),
            "Options for Laptop");
  EXPECT_EQ(contextItems("deviceRow_b"), 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DevicesPage, WhileARemovalRunsItsRowSpinsAndEverythingElseIsDisabled) {
  auto content = contentOf({device("me", "Desk"), device("b", "Laptop"), device("c", "Tablet")});
  content.revokingDeviceId = "b";
  state.set(content);
  show("DevicesView");
  auto* spinner = shown("deviceRemoving", findItem(view->root(), "deviceRow_b"));
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->property("isCompact").toBool());
  EXPECT_EQ(spinner->property("tintColor").value<QColor>(), color("errorColor"));
  // Searched with findItem and not with shown(): the button must be gone from the row, not merely
  // hidden behind the spinner.
  EXPECT_EQ(findItem(findItem(view->root(), "deviceRow_b"), "deviceOptions"), nullptr);
  auto* other = findItem(findItem(view->root(), "deviceRow_c"), "deviceOptions");
  ASSERT_NE(other, nullptr);
  // The other removable row keeps its button but disabled, while its context menu is emptied. Both
  // ways to start a second removal are closed as long as the first one runs.
  EXPECT_TRUE(other->property("isDisabled").toBool());
  EXPECT_EQ(contextItems("deviceRow_b"), 0);
  EXPECT_EQ(contextItems("deviceRow_c"), 0);
  EXPECT_FALSE(shown("devicesSignOutOthers")->isEnabled());

  // Done: the menus and the card come back.
  state.set(contentOf({device("me", "Desk"), device("c", "Tablet")}));
  // The new content has no revoking id, which ends the busy state. The card's return is awaited as
  // the sign of its arrival, and the menus are checked after it.
  ASSERT_TRUE(waitUntil([&] { return shown("devicesSignOutOthers")->isEnabled(); }));
  EXPECT_FALSE(findItem(findItem(view->root(), "deviceRow_c"), "deviceOptions")->property("isDisabled").toBool());
  EXPECT_EQ(contextItems("deviceRow_c"), 1);
}

TEST_F(DevicesPage, LoadingAndErrorShowOnlyTheirPartAndRetryRefreshesThenAsksForThePinStatus) {
  show("DevicesView");
  EXPECT_NE(shown("devicesLoading"), nullptr);
  EXPECT_EQ(shown("devicesUnavailable"), nullptr);
  EXPECT_EQ(shown("devicesSection"), nullptr);
  EXPECT_EQ(shown("devicesSignOutCard"), nullptr);

  state.set(td::Error{"No connection"});
  ASSERT_TRUE(waitUntil([&] { return shown("devicesUnavailable") != nullptr; }));
  EXPECT_EQ(shown("devicesLoading"), nullptr);
  EXPECT_EQ(shown("devicesSection"), nullptr);
  EXPECT_EQ(shown("devicesSignOutCard"), nullptr);
  EXPECT_EQ(shown("devicesRetry")->property("title").toString(), "Devices unavailable");
  EXPECT_EQ(shown("devicesRetry")->property("subtitle").toString(), "No connection");
  // Showing the error must not retry by itself. With the list still empty here, the two calls
  // below can come from the click alone, and their order is part of the comparison.
  EXPECT_TRUE(calls.empty());
  click(findItem(shown("devicesRetry"), "settingsCardButton"));
  EXPECT_EQ(calls, (std::vector<std::string>{"refreshDevices", "refreshPinStatus"}));
}

TEST_F(DevicesPage, TheConfirmationsCallWithTheHeldDeviceAndTheErrorAlertDismissesOnClosing) {
  state.set(contentOf({device("me", "Desk"), device("b", "Laptop")}));
  show("DevicesView");
  // The option is triggered directly, without opening the menu on screen. It asks for confirmation
  // first, so the call is recorded only once the alert's button is used.
  removeOption("deviceRow_b")->trigger();
  QQuickItem* remove = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (remove = openAlertButton("devicesRemoveAlert", 0)) != nullptr; }));
  // The search starts from the window's content item, because the items of a popup hang from the
  // window and not from the page's root.
  EXPECT_EQ(findItem(view->window()->contentItem(), "errorAlertTitle")->property("text").toString(), "Remove Laptop?");
  QMetaObject::invokeMethod(remove, "action");
  EXPECT_EQ(calls, (std::vector<std::string>{"revoke b"}));
  // The page holds the device while the alert is up, since the title and the call both need it.
  // Once the alert has closed the held device must be null, or it would linger into the next
  // confirmation.
  ASSERT_TRUE(waitUntil([&] { return view->root()->findChild<QObject*>("devicesRemoveAlert")->property("visible") == false; }));
  EXPECT_TRUE(findItem(view->root(), "devicesView")->property("deviceToRemove").isNull());

  calls.clear();
  click(findItem(shown("devicesSignOutOthers"), "settingsRowButton"));
  QQuickItem* signOut = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (signOut = openAlertButton("devicesSignOutAlert", 0)) != nullptr; }));
  QMetaObject::invokeMethod(signOut, "action");
  EXPECT_EQ(calls, (std::vector<std::string>{"signOutOtherDevices"}));
  ASSERT_TRUE(waitUntil([&] { return !findItem(view->root(), "devicesView")->property("isConfirmingSignOutOthers").toBool(); }));

  // A failed removal: "OK" dismisses, and the closing dismisses again.
  calls.clear();
  // The failed removal leaves both devices in the list and adds just the message, so the page
  // shows its normal rows with the alert above them.
  auto failed = contentOf({device("me", "Desk"), device("b", "Laptop")});
  failed.errorMessage = "That device couldn’t be removed. Try again.";
  state.set(failed);
  QQuickItem* ok = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (ok = openAlertButton("devicesErrorAlert", 0)) != nullptr; }));
  QMetaObject::invokeMethod(ok, "action");
  // Two entries are awaited because they come at different moments: the button's own call at once,
  // and the model's dismissal when the alert closes. Both ask for the same thing, so dismissing
  // twice has to be harmless.
  ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"dismissError", "closed the error"}));
}

// The text contains markup so that the page can be shown to keep it as written. The form factor is
// left at its default, which gives a DEVICE entry the combined icon.
AccessChangeItem entry(std::string id, AccessChangeKind kind, std::int64_t at, bool unseen = false, bool warning = false) {
  return AccessChangeItem{.id = std::move(id),
                          .text = "Desk <b>was</b> added",
                          .unseen = unseen,
                          .warning = warning,
                          .kind = kind,
                          .observedAtMs = at};
}

TEST_F(ActivityPage, EntriesShowTheirDotTintAndTimeAndOpeningCallsNothing) {
  show("AccessActivityView");
  EXPECT_NE(shown("accessActivityEmpty"), nullptr);
  EXPECT_EQ(shown("accessActivityCard"), nullptr);

  // One entry: no divider; a moment of 0 has no time label, hence no subtitle.
  changes.set({.account = {entry("one", AccessChangeKind::PIN, 0, true)}});
  ASSERT_TRUE(waitUntil([&] { return shown("accessActivityCard") != nullptr; }));
  EXPECT_EQ(shown("accessActivityEmpty"), nullptr);
  EXPECT_EQ(shown("settingsDivider", findItem(view->root(), "accessEntry_one")), nullptr);
  EXPECT_EQ(shown("settingsRowSubtitle", findItem(view->root(), "accessEntry_one")), nullptr);
  EXPECT_NE(shown("attentionDot", findItem(view->root(), "accessEntry_one")), nullptr);
  // The title item must hold the string with its tags unchanged, neither stripped nor escaped.
  EXPECT_EQ(shown("settingsRowTitle", findItem(view->root(), "accessEntry_one"))->property("text").toString(),
            "Desk <b>was</b> added");

  // A warning is tinted as an error whatever its kind; a seen entry has no dot.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  // The entry "one" appears again under the same id but is now seen, next to a new first entry.
  // The warning has the current time, because a real moment is needed to get a time label.
  changes.set({.account = {entry("warn", AccessChangeKind::DEVICE, now, false, true), entry("one", AccessChangeKind::PIN, 0)}});
  ASSERT_TRUE(waitUntil([&] { return findItem(view->root(), "accessEntry_warn") != nullptr; }));
  EXPECT_EQ(badgeTintOf("accessEntry_warn"), color("errorColor"));
  EXPECT_EQ(findItem(findItem(view->root(), "accessEntry_warn"), "settingsRowLeading")->childItems().value(0)->property("icon").toString(),
            "ic_monitor_smartphone");
  EXPECT_EQ(badgeTintOf("accessEntry_one"), color("accentColor"));
  // The label depends on the clock and the locale, so its presence is checked and not its wording.
  EXPECT_FALSE(subtitleOf("accessEntry_warn").isEmpty());
  EXPECT_EQ(shown("attentionDot", findItem(view->root(), "accessEntry_warn")), nullptr);
  EXPECT_NE(shown("settingsDivider", findItem(view->root(), "accessEntry_one")), nullptr);

  // The view is closed before the calls are checked, so a call made while the page goes away would
  // be caught as well as one made on opening.
  view.reset();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace vorla::app::security_pages_ui_test
