/*
 * Exercises values that QML items inherit through the Environment attached object: an own value
 * first, then the nearest ancestor's, then the process-wide default. The tests load small QML
 * trees, change values from C++ or QML, and read them back through bound properties, resolve and
 * signal spies. A bound property that shows the new value proves that the change was notified as
 * well as stored. Defaults and registered keys outlive a test, so what a test changes there has to
 * be undone by the fixture or by the test itself.
 */
#include "platform/qt/quick/environment_values.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QVariantMap>

#include "platform/core/errors.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::environment_values_test {
namespace {

using uitest::findItem;

// A missing item gives -1, so a wrong object name shows up as a failed comparison and not as a
// null dereference.
int schemeOf(QObject* root, const char* name) {
  QQuickItem* item = findItem(root, name);
  return item ? item->property("scheme").toInt() : -1;
}

// Restores the process-wide defaults a test changes.
class EnvironmentValuesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EnvironmentValues::setDefault(EnvironmentKey::ColorScheme, static_cast<int>(ColorScheme::Light));
    // An invalid QVariant stands for no theme at all, which takes away the map that the theme test
    // installs as the default.
    EnvironmentValues::setDefault(EnvironmentKey::Theme, QVariant());
  }
};

// The "outer" branch is dark, with two levels that inherit and one item, "own", that overrides it
// with light. The "other" branch sets nothing, so it shows the default, and its "moved" subtree is
// the one that gets reparented.
constexpr char kTree[] = R"(
import QtQuick
import PlatformUI
Item {
  width: 200; height: 200
  Item {
    objectName: "outer"
    Environment.colorScheme: Environment.Dark
    Item { objectName: "child"; property int scheme: Environment.colorScheme
      Item { objectName: "grandchild"; property int scheme: Environment.colorScheme }
    }
    Item { objectName: "own"; Environment.colorScheme: Environment.Light; property int scheme: Environment.colorScheme }
  }
  Item { objectName: "other"; property int scheme: Environment.colorScheme
    Item { objectName: "moved"; property int scheme: Environment.colorScheme
      Item { objectName: "movedChild"; property int scheme: Environment.colorScheme }
    }
  }
}
)";

TEST_F(EnvironmentValuesTest, AValueReadsTheNearestSetOnTheItemOrAnAncestorElseTheDefault) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kTree)) << view.errors().toStdString();
  QObject* root = view.root();
  EXPECT_EQ(schemeOf(root, "child"), Environment::Dark);
  EXPECT_EQ(schemeOf(root, "grandchild"), Environment::Dark);
  EXPECT_EQ(schemeOf(root, "own"), Environment::Light);
  EXPECT_EQ(schemeOf(root, "other"), Environment::Light);
  // The static resolve called from C++ has to agree with what the QML bindings read.
  EXPECT_EQ(EnvironmentValues::resolve(findItem(root, "grandchild"), EnvironmentKey::ColorScheme).toInt(), Environment::Dark);
  // No item in the tree sets a scene phase, so this is the default.
  EXPECT_EQ(EnvironmentValues::resolve(findItem(root, "other"), EnvironmentKey::ScenePhase).toInt(), Environment::Active);
}

TEST_F(EnvironmentValuesTest, SettingNotifiesOnlyDescendantsWithoutTheirOwn) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kTree)) << view.errors().toStdString();
  QObject* root = view.root();
  // The grandchild is watched, not the child, so a notification has to pass through a level that
  // has no value of its own.
  QSignalSpy childSpy(EnvironmentValues::of(findItem(root, "grandchild")), &EnvironmentValues::colorSchemeChanged);
  QSignalSpy ownSpy(EnvironmentValues::of(findItem(root, "own")), &EnvironmentValues::colorSchemeChanged);
  QSignalSpy otherSpy(EnvironmentValues::of(findItem(root, "other")), &EnvironmentValues::colorSchemeChanged);

  EnvironmentValues* outer = EnvironmentValues::of(findItem(root, "outer"));
  outer->setColorScheme(ColorScheme::Light);
  EXPECT_EQ(schemeOf(root, "grandchild"), Environment::Light);
  outer->setColorScheme(ColorScheme::Light);  // unchanged: nobody hears it
  outer->remove(EnvironmentKey::ColorScheme);  // the default is light too: nothing changes below
  // Only the first call changed what the grandchild sees, from dark to light. Setting light again
  // and then falling back to a light default leave its value the same, so neither is signalled.
  EXPECT_EQ(childSpy.count(), 1);
  EXPECT_EQ(ownSpy.count(), 0);
  EXPECT_EQ(otherSpy.count(), 0);

  // A new default reaches every object without a value of its own, and no other.
  EnvironmentValues::setDefault(EnvironmentKey::ColorScheme, static_cast<int>(ColorScheme::Dark));
  // The own value of "outer" was removed above, so the default now reaches the grandchild through
  // it. Had it been kept, this would test nothing about defaults.
  EXPECT_EQ(schemeOf(root, "grandchild"), Environment::Dark);
  EXPECT_EQ(schemeOf(root, "other"), Environment::Dark);
  EXPECT_EQ(schemeOf(root, "own"), Environment::Light);
  EXPECT_EQ(ownSpy.count(), 0);
  // This single signal comes from the new default; the changes on "outer" lie in another branch.
  EXPECT_EQ(otherSpy.count(), 1);
}

TEST_F(EnvironmentValuesTest, ReparentingReResolvesTheMovedSubtree) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kTree)) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* moved = findItem(root, "moved");
  // Light before the move, so that the dark read afterwards can only come from the new parent.
  ASSERT_EQ(schemeOf(root, "movedChild"), Environment::Light);
  moved->setParentItem(findItem(root, "outer"));
  EXPECT_EQ(schemeOf(root, "moved"), Environment::Dark);
  EXPECT_EQ(schemeOf(root, "movedChild"), Environment::Dark);
  // "own" sits inside the dark "outer", so light here shows that the nearest ancestor wins over
  // one further up.
  moved->setParentItem(findItem(root, "own"));
  EXPECT_EQ(schemeOf(root, "movedChild"), Environment::Light);
  // The ancestor it moved under changes: the moved item hears it.
  EnvironmentValues::of(findItem(root, "own"))->setColorScheme(ColorScheme::Dark);
  // A dark result means the moved subtree listens to its new ancestor and did not merely copy the
  // value at the time of the move.
  EXPECT_EQ(schemeOf(root, "movedChild"), Environment::Dark);
}

TEST_F(EnvironmentValuesTest, APopupReadsItsDeclaringItemAndAChildWindowItsParent) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
  width: 200; height: 200
  Item {
    objectName: "declaring"
    Environment.colorScheme: Environment.Dark
    Popup { objectName: "popup"; Item { objectName: "inPopup"; property int scheme: Environment.colorScheme } }
    // Placed in the window's overlay, still read from where it is declared.
    Popup { parent: Overlay.overlay; Item { objectName: "inPlacedPopup"; property int scheme: Environment.colorScheme } }
    Window { objectName: "childWindow"; Item { objectName: "inWindow"; property int scheme: Environment.colorScheme } }
  }
}
)")) << view.errors().toStdString();
  QObject* root = view.root();
  // A Popup is not an Item, so findItem cannot return it; it is looked up as a plain QObject.
  QObject* popup = root->findChild<QObject*>("popup");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(schemeOf(root, "inPopup"), Environment::Dark);
  EXPECT_EQ(schemeOf(root, "inPlacedPopup"), Environment::Dark);
  EXPECT_EQ(schemeOf(root, "inWindow"), Environment::Dark);
  // Opened, the popup's item moves under the window's overlay, outside the declaring item.
  QMetaObject::invokeMethod(popup, "open");
  // "opened" turns true only once the popup is fully open, so its item has been placed under the
  // overlay by the time the next line reads it.
  ASSERT_TRUE(uitest::waitUntil([&] { return popup->property("opened").toBool(); }));
  EXPECT_EQ(schemeOf(root, "inPopup"), Environment::Dark);
  EnvironmentValues::of(findItem(root, "declaring"))->setColorScheme(ColorScheme::Light);
  // The change is made while the popup is open, so it has to travel from the declaring item
  // although the popup's item hangs elsewhere in the visual tree.
  EXPECT_EQ(schemeOf(root, "inPopup"), Environment::Light);
  EXPECT_EQ(schemeOf(root, "inWindow"), Environment::Light);

  // A window made elsewhere, with only a transient parent, reads that window's values.
  EnvironmentValues::of(view.window())->setColorScheme(ColorScheme::Dark);
  // Declared after the view, so it is destroyed first, while its transient parent still exists.
  QQuickWindow loose;
  auto* inLoose = new QQuickItem(loose.contentItem());
  // The view's window is dark already, but the two windows are not linked yet, so the default is
  // read.
  EXPECT_EQ(EnvironmentValues::of(inLoose)->colorScheme(), ColorScheme::Light);
  QSignalSpy spy(EnvironmentValues::of(inLoose), &EnvironmentValues::colorSchemeChanged);
  loose.setTransientParent(view.window());
  EXPECT_EQ(EnvironmentValues::of(inLoose)->colorScheme(), ColorScheme::Dark);
  // Linking the windows is enough to re-resolve the item inside, and it is told exactly once.
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(EnvironmentValuesTest, TheThemeHoldsWhateverTheKitInstalls) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
Item {
  Item { objectName: "themed"; Environment.theme: ({ page: 32 })
    function clear() { Environment.theme = undefined }
    Item { objectName: "reader"; property int page: Environment.theme ? Environment.theme.page : -1 }
  }
  Item { objectName: "plain"; property int page: Environment.theme ? Environment.theme.page : -1 }
}
)")) << view.errors().toStdString();
  QObject* root = view.root();
  // The reader's -1 stands for no theme, which keeps an absent theme apart from a theme with a
  // page value.
  EXPECT_EQ(findItem(root, "reader")->property("page").toInt(), 32);
  EXPECT_EQ(findItem(root, "plain")->property("page").toInt(), -1);
  // This default has to be in place before the clearing below. The reader then falls back to 16,
  // whereas an undefined kept as an own value would give -1.
  EnvironmentValues::setDefault(EnvironmentKey::Theme, QVariantMap{{"page", 16}});
  EXPECT_EQ(findItem(root, "plain")->property("page").toInt(), 16);
  // Assigning undefined removes the item's own value.
  QMetaObject::invokeMethod(findItem(root, "themed"), "clear");
  EXPECT_EQ(findItem(root, "reader")->property("page").toInt(), 16);
}


// Registered once for the whole test program: registrations last for the process.
const NamedEnvironmentKey& presenterKey() {
  // registerKey throws when a name is registered twice, so the function-local static makes the
  // call once and hands the same key to later callers.
  static const NamedEnvironmentKey key = EnvironmentValues::registerKey("presenter", QStringLiteral("none"));
  return key;
}

QString presenterOf(QObject* root, const char* name) {
  QQuickItem* item = findItem(root, name);
  // The marker differs from the empty string, which is what an item without a "presenter" property
  // would give.
  return item ? item->property("presenter").toString() : QStringLiteral("<missing>");
}

TEST_F(EnvironmentValuesTest, ANamedKeyResolvesNotifiesAndFollowsLikeTheBuiltInOnes) {
  const NamedEnvironmentKey& key = presenterKey();
  EXPECT_EQ(EnvironmentValues::namedKey("presenter"), key);
  // An unknown name throws nothing; it gives a key that tests as false.
  EXPECT_FALSE(EnvironmentValues::namedKey("nobody"));
  // Twice, or a built-in property's name: an error, and the first stays.
  EXPECT_THROW(EnvironmentValues::registerKey("presenter", 1), IllegalArgumentError);
  EXPECT_THROW(EnvironmentValues::registerKey("colorScheme", 1), IllegalArgumentError);
  // Still "none" and not 1: the refused second registration left the first default untouched.
  EXPECT_EQ(EnvironmentValues::defaultValue(key).toString(), "none");

  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
  width: 200; height: 200
  Item {
    objectName: "sheet"
    Component.onCompleted: Environment.named.presenter = "sheet"
    Item { objectName: "step"; property string presenter: Environment.named.presenter
      Item { objectName: "inner"; property string presenter: Environment.named.presenter }
    }
    Popup { objectName: "popup"; Item { objectName: "inPopup"; property string presenter: Environment.named.presenter } }
    Window { Item { objectName: "inWindow"; property string presenter: Environment.named.presenter } }
  }
  Item { objectName: "outside"; property string presenter: Environment.named.presenter
    function clearOn(item) { item.Environment.named.presenter = undefined }
  }
}
)")) << view.errors().toStdString();
  QObject* root = view.root();
  EXPECT_EQ(presenterOf(root, "outside"), "none");
  // "sheet" assigns its value only on completion, so the bindings below it had to be notified to
  // show it.
  EXPECT_EQ(presenterOf(root, "inner"), "sheet");
  EXPECT_EQ(presenterOf(root, "inPopup"), "sheet");
  EXPECT_EQ(presenterOf(root, "inWindow"), "sheet");
  EXPECT_EQ(EnvironmentValues::resolve(findItem(root, "inner"), key).toString(), "sheet");

  // Set from C++ on the step: only the objects whose value changed hear it.
  QSignalSpy innerSpy(EnvironmentValues::of(findItem(root, "inner")), &EnvironmentValues::namedValueChanged);
  QSignalSpy outsideSpy(EnvironmentValues::of(findItem(root, "outside")), &EnvironmentValues::namedValueChanged);
  EnvironmentValues* step = EnvironmentValues::of(findItem(root, "step"));
  // Set twice on purpose: the second call changes nothing and must add no signal to the count
  // checked below.
  step->set(key, QStringLiteral("page"));
  step->set(key, QStringLiteral("page"));
  EXPECT_EQ(presenterOf(root, "inner"), "page");
  // The popup is declared beside "step", not inside it, so it still reads from "sheet".
  EXPECT_EQ(presenterOf(root, "inPopup"), "sheet");
  // An assertion, not an expectation, because the next line reads the first recorded signal and
  // needs it to exist.
  ASSERT_EQ(innerSpy.count(), 1);
  // One signal serves the named keys, so it carries the name of the key that changed.
  EXPECT_EQ(innerSpy.at(0).at(0).toString(), "presenter");
  EXPECT_EQ(outsideSpy.count(), 0);

  // The popup, opened under the window's overlay, still reads through its declaring item.
  QObject* popup = root->findChild<QObject*>("popup");
  QMetaObject::invokeMethod(popup, "open");
  ASSERT_TRUE(uitest::waitUntil([&] { return popup->property("opened").toBool(); }));
  // "step" still holds its own "page", so this change reaches the popup and the window but not
  // "inner".
  EnvironmentValues::of(findItem(root, "sheet"))->set(key, QStringLiteral("other sheet"));
  EXPECT_EQ(presenterOf(root, "inPopup"), "other sheet");
  EXPECT_EQ(presenterOf(root, "inWindow"), "other sheet");

  // Reparenting re-resolves; removing an own value falls back to the ancestor's.
  QQuickItem* inner = findItem(root, "inner");
  inner->setParentItem(findItem(root, "outside"));
  // "outside" has no value and no ancestor with one, so the moved item drops to the default.
  EXPECT_EQ(presenterOf(root, "inner"), "none");
  inner->setParentItem(findItem(root, "step"));
  EXPECT_EQ(presenterOf(root, "inner"), "page");
  // The assignment runs in a function of "outside" but targets "step", so a value can be cleared
  // from another item's code. Assigning undefined removes the own value, and "inner" then sees
  // what "sheet" holds.
  QMetaObject::invokeMethod(findItem(root, "outside"), "clearOn", Q_ARG(QVariant, QVariant::fromValue<QObject*>(findItem(root, "step"))));
  EXPECT_FALSE(step->hasOwn(key));
  EXPECT_EQ(presenterOf(root, "inner"), "other sheet");

  // A new default reaches only those without a value of their own.
  const int before = innerSpy.count();
  EnvironmentValues::setDefault(key, QStringLiteral("app"));
  EXPECT_EQ(presenterOf(root, "outside"), "app");
  EXPECT_EQ(presenterOf(root, "inner"), "other sheet");
  EXPECT_EQ(innerSpy.count(), before);
  // TearDown does not restore this key, and both the key and its default last as long as the
  // process, so it is put back here.
  EnvironmentValues::setDefault(key, QStringLiteral("none"));
}

TEST_F(EnvironmentValuesTest, AKeyRegisteredAfterObjectsExistReachesThem) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
Item { Item { objectName: "early"; property int scheme: Environment.colorScheme } }
)")) << view.errors().toStdString();
  // The attached object is created before the key exists; that order is the point of the test.
  EnvironmentValues* early = EnvironmentValues::of(findItem(view.root(), "early"));
  const NamedEnvironmentKey late = EnvironmentValues::registerKey("lateComer", 7);
  EXPECT_EQ(early->value(late).toInt(), 7);
  // The key is read both through value and through the object QML uses for named values, since the
  // two have to agree.
  EXPECT_EQ(early->named()->value("lateComer").toInt(), 7);
  EnvironmentValues::of(view.root())->set(late, 8);
  // Setting the key on the root also reaches the older object, so a late key is inherited as well
  // as given its default.
  EXPECT_EQ(early->value(late).toInt(), 8);
  EXPECT_EQ(early->named()->value("lateComer").toInt(), 8);
}

// An object held as a value (own or default) is let go when it is destroyed: readers below see
// the value removed, and are told, rather than a pointer to an object that is gone.
TEST_F(EnvironmentValuesTest, AnObjectValueIsRemovedWhenTheObjectIsDestroyed) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
Item {
  Item { objectName: "holder"; Item { objectName: "reader" } }
}
)")) << view.errors().toStdString();
  QQuickItem* holder = findItem(view.root(), "holder");
  QQuickItem* reader = findItem(view.root(), "reader");
  EnvironmentValues* below = EnvironmentValues::of(reader);
  QSignalSpy told(below, &EnvironmentValues::openUrlChanged);

  auto* action = new QObject;
  EnvironmentValues::of(holder)->set(EnvironmentKey::OpenUrl, QVariant::fromValue(action));
  EXPECT_EQ(EnvironmentValues::resolve(reader, EnvironmentKey::OpenUrl).value<QObject*>(), action);
  delete action;
  // Destroying the object takes the value off the holder itself, so nothing is left to hide a
  // value or default further up.
  EXPECT_FALSE(EnvironmentValues::of(holder)->hasOwn(EnvironmentKey::OpenUrl));
  EXPECT_FALSE(EnvironmentValues::resolve(reader, EnvironmentKey::OpenUrl).isValid());
  // openUrl reads through the attached object, while resolve above starts from the item; both must
  // have dropped the destroyed object.
  EXPECT_FALSE(below->openUrl().isValid());
  // One signal for the value being set, one for its removal when the object was destroyed.
  EXPECT_EQ(told.count(), 2);

  // A default likewise; a value replaced before its object goes is left alone.
  auto* fallback = new QObject;
  EnvironmentValues::setDefault(EnvironmentKey::OpenUrl, QVariant::fromValue(fallback));
  auto* replaced = new QObject;
  EnvironmentValues::of(holder)->set(EnvironmentKey::OpenUrl, QVariant::fromValue(replaced));
  // The holder gives up the object for a plain number, so destroying the object afterwards must
  // not remove the 7 that took its place.
  EnvironmentValues::of(holder)->set(EnvironmentKey::OpenUrl, QVariant(7));
  delete replaced;
  EXPECT_EQ(EnvironmentValues::resolve(reader, EnvironmentKey::OpenUrl).toInt(), 7);
  EnvironmentValues::of(holder)->remove(EnvironmentKey::OpenUrl);
  // The default set earlier was hidden by the holder's own value and shows again once that is
  // removed.
  EXPECT_EQ(EnvironmentValues::resolve(reader, EnvironmentKey::OpenUrl).value<QObject*>(), fallback);
  delete fallback;
  // The deletion also clears the default, which TearDown does not reset, so later tests start
  // without one.
  EXPECT_FALSE(EnvironmentValues::defaultValue(EnvironmentKey::OpenUrl).isValid());
  EXPECT_FALSE(below->openUrl().isValid());
}

}  // namespace
}  // namespace platform::environment_values_test
