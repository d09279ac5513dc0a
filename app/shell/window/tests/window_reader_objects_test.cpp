// What a screen reader meets on pages of several screen groups, walked through their accessible
// tree from the window down (Qt's QAccessible interfaces, as the desktop's accessibility bus serves
// them): no filler (an item that only holds a name, or nothing, for a reader), each control heard
// once with its role, and nothing that only measures, or that another control covers, heard at all.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/mac_text_size.hpp"
#include "app/shell/window/tests/window_screen_rows.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_reader_objects_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::Spoken;

// A shown object as a reader says it, with the Qt item it stands for.
struct Met {
  Spoken spoken;
  QQuickItem* item = nullptr;
};

// Every object a reader meets under `window`, shown (neither it nor a holder invisible).
std::vector<Met> shownObjects(QQuickWindow* window) {
  std::vector<Met> met;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
    if (face == nullptr || !face->isValid() || face->state().invisible) return;
    met.push_back({platform::uitest::ScreenReader::spokenOf(face), qobject_cast<QQuickItem*>(face->object())});
    for (int i = 0; i < face->childCount(); ++i) walk(face->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(window));
  return met;
}

std::string describe(const Met& met) {
  std::string out = platform::uitest::describe(met.spoken);
  if (met.item != nullptr)
    out += std::string(" (") + met.item->metaObject()->className() + " \"" + met.item->objectName().toStdString() + "\")";
  return out;
}

// Whether a reader would meet `met` as a nameless object (a panel, a label, a heading, a filler, a
// popup menu, a page tab list, a dialog or an object of no role, with nothing to say) or as one the desktop's bridge knows no role for
// ("unknown": an indicator).
bool isNamelessHolder(const Met& met) {
  // An indicator is unknown to a reader named or not.
  if (met.spoken.role == QAccessible::Indicator) return met.item != nullptr;
  if (!met.spoken.name.isEmpty()) return false;
  switch (met.spoken.role) {
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::StaticText:
    case QAccessible::Heading:
    case QAccessible::PopupMenu:
    case QAccessible::PageTabList:
    case QAccessible::Dialog:
    case QAccessible::NoRole:
      return met.item != nullptr;
    default:
      return false;
  }
}

struct Row {
  const char* name;
  // The page under test, inside an item of the window's size.
  const char* qml;
  // What a reader must hear exactly once each.
  std::vector<Spoken> heardOnce;
  // The item the page gives the keyboard to (as its field takes it a moment after the page shows),
  // if any: the keyboard must go on to a control a reader can name.
  const char* keyboardTo = nullptr;
  // What a reader must not hear at all (the page has it, out of view).
  std::vector<QString> notHeard = {};
  // What a reader must hear once as its role, where the page's pane also says its name.
  std::vector<Spoken> heardOnceAs = {};
  // The item whose menu is opened before the walk (as a click on its button opens it), if any.
  const char* menuOf = nullptr;
  // An item the page shows a moment after it loads (as a panel opens over it), if any: the walk
  // waits for it.
  const char* shows = nullptr;
};

class ReaderObjects : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    // What a reader is told passes the application's rule, as in its window.
    platform::ShownAccessibility::install();
  }
};

// The onboarding's preferred-name page and the family invite's first page held a filler (the
// field's own item named "Preferred name"; the sheet's window theme, nameless, around the page, and
// the address field's own item took the keyboard on its way to the field); the covered
// "Share link" under the share button and the connector's measuring copy of its button were heard
// as buttons; a receipt's sources and a release's links were push buttons to a reader; the
// onboarding story's shown page was a nameless filler around its texts, and its four other pages,
// off to the side, were each heard as showing (and, resumed on a later page, slid past each page
// before it); the home's sections were nameless panels to a reader, and each intro of theirs was
// told as showing as a nameless label before its text came; the file panel held a nameless panel
// around its header, its path bar and its row of Open and Cancel were nameless page tab lists, and
// its Filter box's list opened as a nameless dialog, not the menu of its choices it is; a reply's
// Share menu, made in the window's content away from its button, was a nameless menu.
TEST_P(ReaderObjects, NoFillerAndEachControlIsHeardOnceAsWhatItIs) {
  const Row& row = GetParam();
  platform::uitest::ScreenReader reader;
  QmlView view;
  ASSERT_TRUE(window_screen_rows::loadScreen(view, row.qml, row.shows));
  if (row.menuOf != nullptr) {
    QQuickItem* opener = findItem(view.root(), QString::fromLatin1(row.menuOf));
    ASSERT_NE(opener, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(opener, "openMenu"));
    platform::uitest::nextMainTurns();
  }
  const std::vector<Met> met = shownObjects(view.window());
  std::string heard;
  for (const Met& one : met) heard += "  " + describe(one) + "\n";
  SCOPED_TRACE("heard:\n" + heard);
  // Nor is a reader told of one as the page shows (or its menu opens).
  for (const platform::uitest::Told& told : reader.told()) {
    const Met one{told.spoken, qobject_cast<QQuickItem*>(told.object.data())};
    const bool heardAsIs = told.type == QAccessible::ObjectShow || told.type == QAccessible::Focus ||
                           told.type == QAccessible::NameChanged;
    if (heardAsIs && told.shown && told.object) {
      EXPECT_FALSE(isNamelessHolder(one)) << "told of a nameless object: " << platform::uitest::describe(told);
    }
  }
  for (const Met& one : met) {
    EXPECT_NE(one.spoken.role, QAccessible::Client) << "a filler: " << describe(one);
    EXPECT_FALSE(isNamelessHolder(one)) << "a nameless object: " << describe(one) << " role " << one.spoken.role;
  }
  for (const Spoken& wanted : row.heardOnce) {
    int times = 0;
    for (const Met& one : met) times += one.spoken.name == wanted.name ? 1 : 0;
    EXPECT_EQ(times, 1) << "\"" << wanted.name.toStdString() << "\" heard " << times << " times";
    for (const Met& one : met) {
      if (one.spoken.name != wanted.name) continue;
      EXPECT_EQ(one.spoken.role, wanted.role) << describe(one);
      if (!wanted.description.isEmpty()) {
        EXPECT_EQ(one.spoken.description, wanted.description) << describe(one);
      }
    }
  }
  for (const Spoken& wanted : row.heardOnceAs) {
    int times = 0;
    for (const Met& one : met) times += one.spoken.name == wanted.name && one.spoken.role == wanted.role ? 1 : 0;
    EXPECT_EQ(times, 1) << "\"" << wanted.name.toStdString() << "\" heard " << times << " times as role " << wanted.role;
  }
  for (const QString& hidden : row.notHeard) {
    for (const Met& one : met) {
      if (one.spoken.name == hidden) ADD_FAILURE() << "heard out of view: " << describe(one);
    }
  }
  if (row.keyboardTo == nullptr) return;
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* target = findItem(view.root(), QString::fromLatin1(row.keyboardTo));
  ASSERT_NE(target, nullptr);
  reader.clear();
  target->forceActiveFocus();
  platform::uitest::nextMainTurns();
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    EXPECT_TRUE(platform::uitest::landsOnANamedControl(move)) << "heard " << platform::uitest::describe(move);
  }
  QQuickItem* focus = view.window()->activeFocusItem();
  ASSERT_NE(focus, nullptr);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focus);
  ASSERT_NE(face, nullptr);
  const Met landed{platform::uitest::ScreenReader::spokenOf(face), focus};
  EXPECT_NE(landed.spoken.role, QAccessible::Client) << "the keyboard rests on a filler: " << describe(landed);
  EXPECT_FALSE(landed.spoken.name.isEmpty()) << "the keyboard rests on a nameless object: " << describe(landed);
}

const QString kOpens = QStringLiteral("Opens in your browser");

const QString kStoryHeadlines[] = {QStringLiteral("Life is a lot."), QStringLiteral("Vorla keeps it together."),
                                   QStringLiteral("Chats for everyone, and just for you."),
                                   QStringLiteral("Your family\u2019s own host."), QStringLiteral("Vorla.")};

// The story's headlines but the one at `shown` (which the story's pane and the page's heading both
// say).
std::vector<QString> storyHeadlinesBut(int shown) {
  std::vector<QString> others;
  for (int i = 0; i < 5; ++i) {
    if (i != shown) others.push_back(kStoryHeadlines[i]);
  }
  return others;
}

// The application's own file panel ("+" > Files…), as Qt Quick draws it where the desktop offers
// no dialog, with the look the application gives it.
const char* const kFilesPanel = R"qml(Item {
    id: host
    objectName: "filesPanelHost"
    anchors.fill: parent
    // As a click on the panel's Filter box opens its list.
    function openMenu() {
      const box = (item) => {
        for (let i = 0; i < item.children.length; ++i) {
          const child = item.children[i]
          if (child.popup !== undefined && child.displayText !== undefined) return child
          const inside = box(child)
          if (inside !== null) return inside
        }
        return null
      }
      box(host.Window.contentItem).popup.open()
    }
    FileDialog {
      id: picker
      title: "Add Files"
      nameFilters: ["Images (*.png *.jpg)", "All files (*)"]
      parentWindow: host.Window.window
      // Once its holder is in the window it opens over.
      Component.onCompleted: Qt.callLater(() => picker.open())
    }
    FileDialogLook { dialog: picker }
  })qml";

INSTANTIATE_TEST_SUITE_P(
    Pages, ReaderObjects,
    ::testing::Values(
        Row{"PreferredNamePage", R"(PreferredNameContent { anchors.fill: parent; isSignup: true })",
            {{QAccessible::EditableText, "Preferred name", ""}, {QAccessible::Button, "Continue", ""}},
            "preferredNameField"},
        Row{"SettingsPreferredName", R"(PreferredNameContent { anchors.fill: parent; isSignup: false })",
            {{QAccessible::EditableText, "Preferred name", ""}, {QAccessible::Button, "Update", ""}}},
        Row{"InviteSomeone", R"(FillsSheetBackground { InviteEmailScreen { anchors.fill: parent } })",
            {{QAccessible::EditableText, "Their email address", ""}},
            "inviteEmailField"},
        Row{"InviteShare", R"(InviteShareScreen { anchors.fill: parent; email: "ana@family.example"; link: "https://vorla.example.test/join#k" })",
            {{QAccessible::Button, "Share link", ""}, {QAccessible::Button, "Done", ""}}},
        Row{"InviteSent", R"(InviteSentScreen { anchors.fill: parent; share: ({ kind: "share", email: "ana@family.example", link: "https://vorla.example.test/join#k", emailStatus: "sent" }) })",
            {{QAccessible::Button, "Share link", ""}, {QAccessible::Button, "Done", ""}}},
        Row{"UseInChat", R"(ConnectorUseInChatButton { width: 400; name: "Mail" })",
            {{QAccessible::Button, "Use @Mail in chat", ""}}},
        Row{"ReceiptSources", R"(QuibReceiptDetails {
    receipt: ({ id: "t1", title: "Searched 2 sources", action: "search", iconName: "ic_globe", failed: false,
                steps: [{ id: "t1", title: "Searching", body: null, failed: false }],
                sources: [{ title: "Tides today", url: "https://tides.example/today" },
                          { title: "", url: "https://www.news.example.com/sea" }],
                connectors: [], memberIDs: ["t1"], compactTitle: "Searched 2 sources" })
  })",
            {{QAccessible::StaticText, "Searched 2 sources", ""}, {QAccessible::Link, "Tides today", kOpens}, {QAccessible::Link, "https://www.news.example.com/sea", kOpens}}},
        Row{"ReleaseLinks", R"(ChainReleaseFacts {
    facts: [{ label: "Attested", value: "just now", spelledOut: "just now", accessibilityText: "Attested, just now" }]
    links: [{ url: "https://releases.example/v1", text: "Release", spoken: "Release on the web" },
            { url: "https://releases.example/v1/source", text: "Source", spoken: "Source of the release" }]
  })",
            {{QAccessible::Link, "Release on the web", kOpens}, {QAccessible::Link, "Source of the release", kOpens}}},
        Row{"StoryFirstPage", R"(OnboardingStoryView { })",
            {{QAccessible::Slider, "Page", ""}, {QAccessible::Button, "Next", ""}},
            nullptr, storyHeadlinesBut(0), {{QAccessible::Heading, kStoryHeadlines[0], ""}}},
        Row{"StoryMiddlePage", R"(OnboardingStoryView { resumePage: 2 })",
            {{QAccessible::Button, "Back", ""}, {QAccessible::Slider, "Page", ""}, {QAccessible::Button, "Next", ""}},
            nullptr, storyHeadlinesBut(2), {{QAccessible::Heading, kStoryHeadlines[2], ""}}},
        Row{"StoryResumedWithMotion", R"(OnboardingStoryView { resumePage: 3; Environment.reduceMotion: false })",
            {{QAccessible::Button, "Back", ""}, {QAccessible::Slider, "Page", ""}, {QAccessible::Button, "Next", ""}},
            nullptr, storyHeadlinesBut(3), {{QAccessible::Heading, kStoryHeadlines[3], ""}}},
        Row{"StoryLastPage", R"(OnboardingStoryView { resumePage: 4 })",
            {{QAccessible::Button, "Back", ""}, {QAccessible::Button, "Get started", ""}},
            nullptr, storyHeadlinesBut(4), {{QAccessible::Heading, kStoryHeadlines[4], ""}}},
        Row{"ConversationOptionsMenu", R"(ChatConversationOptionsButton { x: 600; y: 10; width: 30; height: 30 })",
            {{QAccessible::MenuItem, "Rename", ""}},
            nullptr, {}, {{QAccessible::PopupMenu, "Conversation options", ""}}, "chatConversationOptions"},
        Row{"ReplyShareMenu", R"(Item {
    objectName: "shareHost"
    x: 600; y: 10; width: 44; height: 44
    // As a click on the reply's share button opens it.
    function openMenu() {
      for (let i = 0; i < share.children.length; ++i) {
        if (share.children[i].objectName === "macShareButtonArea") share.children[i].clicked()
      }
    }
    MacShareButton { id: share; anchors.fill: parent; accessibleName: "Share response"; text: () => "Hello" }
  })",
            {{QAccessible::MenuItem, "Copy", ""}},
            nullptr, {}, {{QAccessible::PopupMenu, "Share response", ""}}, "shareHost"},
        // Its title asks: told "family?. It stays private…" before, in a nameless panel.
        Row{"SharedReplyReview", R"(SharedReplyReviewCard {
    width: 500
    review: ({ canApprove: true, canAccept: true, title: "Share this reply with your family?",
               text: "It stays private until you share it.", turnId: "t1", blocks: [] })
  })",
            {{QAccessible::StaticText, "Share this reply with your family? It stays private until you share it.", ""},
             {QAccessible::Button, "Share with family", ""}, {QAccessible::Button, "Discard", ""}}},
        Row{"TermsAndPrivacy", R"(LegalAcknowledgmentView { })",
            {{QAccessible::Button, "Continue", ""}}},
        Row{"ChatRowMenu", R"(Item {
    objectName: "rowMenuHost"
    // As a right-click on the sidebar's row opens it.
    function openMenu() { rowMenu.popup(20, 20) }
    ChatRowMenuItems { id: rowMenu; chat: ({ id: "c1", titleText: "Hello there", isPinned: false }) }
  })",
            {{QAccessible::MenuItem, "Rename Chat…", ""}},
            nullptr, {}, {{QAccessible::PopupMenu, "Hello there", ""}}, "rowMenuHost"},
        Row{"Toast", R"(LumarToast { width: 400; message: "Conversation deleted"; icon: "ic_x"; actionTitle: "Undo"; action: () => {} })",
            {{QAccessible::Button, "Undo", ""}}},
        Row{"ProgressSpinner", R"(CircularProgressView { width: 200 })", {{QAccessible::Animation, "Loading", ""}}},
        Row{"CodeFeedbackSayingNothing", R"(CodeEntryFeedback { width: 300 })", {}},
        Row{"CodeFeedbackErrorGone", R"(CodeEntryFeedback {
    id: feedback; width: 300; error: "That code didn\u2019t work."
    // The error goes once the page shows (as a new code is typed).
    Component.onCompleted: Qt.callLater(() => { feedback.error = null })
  })", {}},
        Row{"HomeFeed", R"(FixtureFeed { id: sample; sample: "feed"; chatInPanel: true }
  FeedView {
    anchors.fill: parent
    viewModel: sample.feed
    chatViewModel: ({ uiState: { threadsNeedAttention: false }, isInputFocused: false })
    ownsCloudSync: false
  })",
            {{QAccessible::StaticText, "3 family things to handle before the weekend.", ""}},
            nullptr, {}, {{QAccessible::Grouping, "This week", ""}, {QAccessible::Grouping, "Other notes", ""}}},
        Row{"FilesPanel", kFilesPanel,
            {{QAccessible::Button, "Open", ""}, {QAccessible::Button, "Cancel", ""}, {QAccessible::Button, "Parent folder", ""}},
            nullptr, {}, {{QAccessible::PageTabList, "Folder path", ""}, {QAccessible::ComboBox, "Filter", ""}},
            nullptr, "fileDialogListView"},
        Row{"FilesPanelFilterList", kFilesPanel, {{QAccessible::MenuItem, "Images", ""}},
            nullptr, {}, {{QAccessible::PopupMenu, "Filter", ""}, {QAccessible::ComboBox, "Filter", ""}}, "filesPanelHost",
            "fileDialogListView"},
        Row{"CodeFeedbackError", R"(CodeEntryFeedback { width: 300; error: "That code didn’t work." })",
            {{QAccessible::StaticText, "That code didn’t work.", ""}}},
        // The composer's chain sheet, opened while the host is checked again and once it is out of
        // reach: its header's title bar, its glyph's spinner and its card were nameless.
        Row{"SecureChainSheetReconnecting", R"(ComposerTrustChip {
    id: chip
    // Once it is in the window (as a click on it opens it).
    Component.onCompleted: Qt.callLater(() => { chip.showsChain = true })
    chain: SecureChainView { fixture: ({ host: "offline", checking: true }) }
  })",
            {{QAccessible::StaticText, "Reconnecting to your host. Checking your host again. Nothing is sent until it’s verified.", ""},
             {QAccessible::Button, "Check again", ""}, {QAccessible::Button, "Close privacy details", ""}},
            nullptr, {}, {{QAccessible::Dialog, "Reconnecting to your host", ""}}, nullptr, "secureChainSheet"},
        Row{"SecureChainSheetUnreachable", R"(ComposerTrustChip {
    id: chip
    // Once it is in the window (as a click on it opens it).
    Component.onCompleted: Qt.callLater(() => { chip.showsChain = true })
    chain: SecureChainView { fixture: ({ host: "offline" }) }
  })",
            {{QAccessible::Button, "Check again", ""}, {QAccessible::Button, "Report a problem", ""}},
            nullptr, {}, {{QAccessible::Dialog, "Can’t reach your host", ""}}, nullptr, "secureChainSheet"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::window_reader_objects_test
