#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

#include "lumar-ui/lumar_otp_input.hpp"
#include "lumar-ui/lumar_theme.hpp"
#include "lumar-ui/tests/kit_test_support.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace lumar::ui::lumar_code_input_test {
namespace {

using kittest::accessibleText;
using kittest::drawnOpacity;
using platform::uitest::findItem;
using platform::uitest::waitUntil;

TEST(LumarCodeRules, CleaningKeepsTheFirstSixAsciiDigits) {
  const std::vector<std::pair<QString, QString>> rows{
      {"", ""},
      {"123456", "123456"},
      {"1234567", "123456"},
      {"123-456", "123456"},
      {"ab12 34cd5678", "123456"},
      {QString::fromUtf8("１２３"), ""},                 // full-width digits
      {QString::fromUtf8("١٢٣4"), "4"},                 // Arabic-Indic digits
      {"12\n34\t5", "12345"},
  };
  for (const auto& [value, clean] : rows) EXPECT_EQ(cleanCode(value), clean) << value.toStdString();
}

TEST(LumarCodeRules, TheReactionWritesBackRefocusesAndCompletesOncePerNewFullCode) {
  struct Row {
    const char* old;
    const char* next;
    bool isDisabled;
    CodeChangeReaction reaction;
  };
  const std::vector<Row> rows{
      {"12345", "123456", false, {.completedCode = "123456"}},
      // A seventh digit: written back, and the write-back's own reaction reports nothing.
      {"123456", "1234567", false, {.writeBack = "123456"}},
      {"1234567", "123456", false, {}},
      // A paste: written back and reported at once; its write-back again reports nothing.
      {"", "123-456", false, {.writeBack = "123456", .completedCode = "123456"}},
      {"123-456", "123456", false, {}},
      {"", "ab12 34cd5678", false, {.writeBack = "123456", .completedCode = "123456"}},
      // Delete and retype, the same digit or another: reported again.
      {"12345", "123457", false, {.completedCode = "123457"}},
      // To empty: focus back unless disabled.
      {"12", "", false, {.refocus = true}},
      {"12", "", true, {}},
      {"", "", false, {}},
      {"12", "ab", false, {.writeBack = "", .refocus = true}},
      // Disabled: never reported.
      {"", "654321", true, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(reactToCodeChange(row.old, row.next, row.isDisabled), row.reaction) << row.old << " -> " << row.next;
  }
  for (const auto& [count, index] : std::vector<std::pair<int, int>>{{0, 0}, {3, 3}, {5, 5}, {6, 5}, {7, 5}}) {
    EXPECT_EQ(activeDigitIndex(count), index) << count;
  }
  EXPECT_EQ(digitsEnteredDescription(3), "3 of 6 digits entered");
  EXPECT_EQ(digitsEnteredDescription(0), "0 of 6 digits entered");
}

// A PIN's field holds one mask character per digit; each edit of it is read back into the PIN.
TEST(LumarCodeRules, AnEditOfTheMaskedFieldIsReadBackIntoTheCode) {
  const QString mask(QChar(0x2022));
  auto masked = [&](const char* pattern) {  // '*' for a mask character
    QString text = QString::fromUtf8(pattern);
    text.replace(QLatin1Char('*'), mask);
    return text;
  };
  struct Row {
    const char* old;
    const char* field;
    int cursor;
    const char* code;
  };
  const std::vector<Row> rows{
      {"", "1", 1, "1"},
      {"123", "***4", 4, "1234"},            // typed at the end
      {"123", "*9**", 2, "1923"},            // typed inside
      {"123456", "******7", 7, "1234567"},   // a seventh key
      {"", "123-456", 7, "123-456"},         // pasted into the empty field
      {"1234", "*56", 3, "156"},             // two selected digits replaced
      {"1234", "***", 3, "123"},             // Backspace at the end
      {"1234", "***", 1, "134"},             // Delete after the first
      {"1234", "*", 1, "1"},                 // a selection deleted
      {"1234", "", 0, ""},
      {"12", "****", 4, "12"},               // more mask than digits: dropped
  };
  for (const Row& row : rows) {
    EXPECT_EQ(editedCode(row.old, masked(row.field), row.cursor), row.code) << row.old << " / " << row.field;
  }
  EXPECT_EQ(maskedCode("1234"), masked("****"));
  EXPECT_EQ(maskedCode(""), "");
}

constexpr char kCodeInput[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  id: screen
  width: 400
  property string code
  property bool disabled: false
  property int mode: LumarDigitInputMode.OneTimeCode
  property var edits: []
  // A caller that takes a completed code away at once, as the PIN screens do.
  property bool clearsOnCompletion: false
  // A caller that takes it away to check it, and tells the check itself.
  property bool checksOnCompletion: false
  property bool describesCount: true
  // A caller whose code follows an edit a turn later, as a view model's state does.
  property bool takesEditsLater: false
  property string laterEdit
  function takeLaterEdit() { screen.code = screen.laterEdit }
  LumarOTPInput {
    objectName: "otp"
    code: screen.code
    isDisabled: screen.disabled
    mode: screen.mode
    describesCount: screen.describesCount
    onCodeEdited: (code) => {
      screen.edits = screen.edits.concat([code])
      if (screen.takesEditsLater) {
        screen.laterEdit = code
        Qt.callLater(screen.takeLaterEdit)
      } else {
        screen.code = code
      }
    }
    onCompleted: {
      if (screen.clearsOnCompletion) screen.code = ""
      if (screen.checksOnCompletion) screen.describesCount = false
    }
  }
  Rectangle { objectName: "elsewhere"; width: 10; height: 10; activeFocusOnTab: true }
}
)";

class LumarCodeInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.loadText(kCodeInput)) << view_.errors().toStdString();
    otp_ = findItem(view_.root(), "otp");
    field_ = findItem(view_.root(), "codeField");
    ASSERT_NE(field_, nullptr);
    spy_ = std::make_unique<QSignalSpy>(otp_, SIGNAL(completed(QString)));
    ASSERT_TRUE(waitUntil([&] { return field_->hasActiveFocus(); }));
  }

  QString code() const { return view_.root()->property("code").toString(); }
  void setCode(const char* code) { view_.root()->setProperty("code", QString::fromUtf8(code)); }
  void type(const char* keys) {
    for (const char* c = keys; *c != 0; ++c) QTest::keyClick(view_.window(), *c);
  }
  void paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(view_.window(), QKeySequence::Paste);
  }
  QStringList completions() const {
    QStringList codes;
    for (const auto& call : *spy_) codes << call.at(0).toString();
    return codes;
  }
  QQuickItem* box(int index) const { return findItem(view_.root(), QStringLiteral("codeBox%1").arg(index)); }
  int ringedBox() const {
    int ringed = -1;
    for (int index = 0; index < kCodeLength; ++index) {
      if (findItem(box(index), "digitRing")->isVisible()) {
        EXPECT_EQ(ringed, -1) << "two rings";
        ringed = index;
      }
    }
    return ringed;
  }

  platform::uitest::QmlView view_;
  QQuickItem* otp_ = nullptr;
  QQuickItem* field_ = nullptr;
  std::unique_ptr<QSignalSpy> spy_;
};

TEST_F(LumarCodeInputTest, TypingPastingAndDeletingReportEachNewFullCodeOnce) {
  type("12345");
  EXPECT_EQ(code(), "12345");
  EXPECT_TRUE(completions().isEmpty());
  type("6");
  EXPECT_TRUE(waitUntil([&] { return completions() == QStringList{"123456"}; }));
  type("7");
  EXPECT_TRUE(waitUntil([&] { return code() == "123456"; }));
  EXPECT_EQ(completions(), QStringList{"123456"});
  // What was typed goes out first, then its cleaned form.
  EXPECT_EQ(view_.root()->property("edits").toStringList().mid(6), (QStringList{"1234567", "123456"}));

  QTest::keyClick(view_.window(), Qt::Key_Backspace);
  EXPECT_EQ(code(), "12345");
  type("7");
  EXPECT_EQ(code(), "123457");
  EXPECT_TRUE(waitUntil([&] { return completions() == QStringList({"123456", "123457"}); }));

  for (const char* pasted : {"123-456", "ab12 34cd5678"}) {
    setCode("");
    spy_->clear();
    paste(QString::fromUtf8(pasted));
    EXPECT_TRUE(waitUntil([&] { return code() == "123456"; })) << pasted;
    EXPECT_EQ(completions(), QStringList{"123456"}) << pasted;
  }
  setCode("");
  spy_->clear();
  paste(QString::fromUtf8("１２３"));
  EXPECT_TRUE(waitUntil([&] { return code().isEmpty(); }));
  // It did arrive, and was cleaned away.
  EXPECT_TRUE(view_.root()->property("edits").toStringList().contains(QString::fromUtf8("１２３")));
  EXPECT_TRUE(completions().isEmpty());
}

TEST_F(LumarCodeInputTest, TheCallersOwnChangesRefocusAndComplete) {
  type("12");
  findItem(view_.root(), "elsewhere")->forceActiveFocus();
  ASSERT_FALSE(field_->hasActiveFocus());
  setCode("");
  EXPECT_TRUE(field_->hasActiveFocus());
  setCode("654321");
  EXPECT_TRUE(waitUntil([&] { return completions() == QStringList{"654321"}; }));
}

// The code is reported once the change that completed it has settled: a caller clearing it from
// the handler empties the field and every box, and the cleared code is reported only once.
// A code changed again before then is reported as it stands, not the one it replaced.
TEST_F(LumarCodeInputTest, ACallerMayClearTheCodeItWasGivenAndItIsReportedOnce) {
  view_.root()->setProperty("clearsOnCompletion", true);
  type("123456");
  EXPECT_TRUE(waitUntil([&] { return completions() == QStringList{"123456"}; }));
  EXPECT_TRUE(waitUntil([&] { return code().isEmpty() && field_->property("text").toString().isEmpty(); }));
  EXPECT_EQ(otp_->property("code").toString(), QString());
  for (int index = 0; index < kCodeLength; ++index) {
    EXPECT_EQ(findItem(box(index), "digitText")->property("text").toString(), QString()) << index;
  }
  EXPECT_TRUE(field_->hasActiveFocus());
  type("65432");
  EXPECT_EQ(code(), "65432");
  EXPECT_EQ(completions(), QStringList{"123456"});

  view_.root()->setProperty("clearsOnCompletion", false);
  spy_->clear();
  setCode("111111");
  setCode("222222");
  EXPECT_TRUE(waitUntil([&] { return !completions().isEmpty(); }));
  EXPECT_EQ(completions(), QStringList{"222222"});
}

// Keys that come faster than the caller's code follows them (a view model answering a turn
// later) all arrive: the field keeps what was typed until the code catches up.
TEST_F(LumarCodeInputTest, KeysFasterThanALateCallerAllArrive) {
  view_.root()->setProperty("takesEditsLater", true);
  for (const int mode : {static_cast<int>(qml_digit_input_mode::OneTimeCode), static_cast<int>(qml_digit_input_mode::Pin)}) {
    view_.root()->setProperty("mode", mode);
    setCode("");
    ASSERT_TRUE(waitUntil([&] { return code().isEmpty() && field_->hasActiveFocus(); }));
    spy_->clear();
    const auto send = [&](char key) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (key - '0'), Qt::NoModifier, QString(QLatin1Char(key)));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (key - '0'), Qt::NoModifier, QString(QLatin1Char(key)));
      QCoreApplication::sendEvent(view_.window(), &press);
      QCoreApplication::sendEvent(view_.window(), &release);
    };
    send('1');
    send('2');
    platform::uitest::nextMainTurns();
    send('3');
    QCoreApplication::processEvents();
    send('4');
    send('5');
    send('6');
    EXPECT_TRUE(waitUntil([&] { return code() == "123456"; })) << mode << " " << code().toStdString();
    EXPECT_TRUE(waitUntil([&] { return completions() == QStringList{"123456"}; })) << mode;
  }
}

// A seventh key handled in the same turn as the sixth (keys that queued up) leaves a write-back
// pending; the caller clears the completed code at once. The write-back must not put the code
// back: the same code would go out a second time.
TEST_F(LumarCodeInputTest, AWriteBackLeftFromASeventhKeyNeverUndoesTheCallersClear) {
  view_.root()->setProperty("clearsOnCompletion", true);
  for (int round = 0; round < 2; ++round) {
    view_.root()->setProperty("mode", static_cast<int>(round == 0 ? qml_digit_input_mode::OneTimeCode
                                                                  : qml_digit_input_mode::Pin));
    spy_->clear();
    type("12345");
    for (const char* key : {"6", "7"}) {  // one turn: no loop runs between them
      QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (key[0] - '0'), Qt::NoModifier, QString::fromUtf8(key));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (key[0] - '0'), Qt::NoModifier, QString::fromUtf8(key));
      QCoreApplication::sendEvent(view_.window(), &press);
      QCoreApplication::sendEvent(view_.window(), &release);
    }
    QObject* writeBack = view_.root()->findChild<QObject*>("codeWriteBackLater");
    QObject* completion = view_.root()->findChild<QObject*>("codeCompletionLater");
    ASSERT_NE(writeBack, nullptr);
    ASSERT_NE(completion, nullptr);
    EXPECT_TRUE(waitUntil([&] {
      return !writeBack->property("running").toBool() && !completion->property("running").toBool();
    })) << round;
    EXPECT_EQ(completions(), QStringList{"123456"}) << round;
    EXPECT_EQ(code(), "") << round;
    EXPECT_FALSE(view_.root()->property("edits").toStringList().endsWith("123456")) << round;
  }
}

// Disabled, the field keeps the keyboard it had (a screen reader hears no focus move while a
// code is checked) but takes no input; enabled again it still has it. Moved elsewhere meanwhile,
// the keyboard stays there as the field is enabled again.
TEST_F(LumarCodeInputTest, DisabledNothingIsReportedNotEvenAfterEnabling) {
  view_.root()->setProperty("disabled", true);
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(field_->hasActiveFocus());
  type("1");
  EXPECT_EQ(code(), "");
  setCode("123456");
  EXPECT_TRUE(completions().isEmpty());
  for (int index = 0; index < kCodeLength; ++index) EXPECT_DOUBLE_EQ(drawnOpacity(box(index)), 0.6) << index;
  view_.root()->setProperty("disabled", false);
  EXPECT_TRUE(field_->hasActiveFocus());
  EXPECT_TRUE(completions().isEmpty());
  EXPECT_DOUBLE_EQ(drawnOpacity(box(0)), 1.0);

  // Disabled while the keyboard is elsewhere: the field does not take it.
  view_.root()->setProperty("disabled", true);
  findItem(view_.root(), "elsewhere")->forceActiveFocus();
  view_.root()->setProperty("code", QString());
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(field_->hasActiveFocus());
  // Enabled again there (the work of the control it is on ended), it stays there.
  view_.root()->setProperty("disabled", false);
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(field_->hasActiveFocus());
  EXPECT_TRUE(findItem(view_.root(), "elsewhere")->hasActiveFocus());
}

TEST_F(LumarCodeInputTest, TheBoxesShowTheCodeAndRingTheActiveBox) {
  const LumarPalette light = LumarPalette::light();
  for (const auto& [value, ringed] : std::vector<std::pair<const char*, int>>{{"", 0}, {"123", 3}, {"123456", 5}}) {
    setCode(value);
    EXPECT_EQ(ringedBox(), ringed) << value;
  }
  QQuickItem* ring = findItem(box(5), "digitRing");
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("color").value<QColor>(), light.accent);
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("width").toDouble(), 2.0);
  EXPECT_EQ(findItem(box(2), "digitText")->property("text").toString(), "3");
  EXPECT_FALSE(findItem(box(2), "digitDot")->isVisible());
  // The boxes are as wide as the row gives them, `small` apart.
  EXPECT_DOUBLE_EQ(box(0)->width(), (400.0 - 5 * 8) / 6);
  EXPECT_DOUBLE_EQ(box(1)->x() - box(0)->x() - box(0)->width(), 8.0);
  EXPECT_EQ(accessibleText(field_, QAccessible::Name), "Verification code");
  EXPECT_EQ(accessibleText(field_, QAccessible::Description), "");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(field_)->role(), QAccessible::EditableText);
}

// The current box's ring is drawn only while the digits hold the keyboard: with it on another
// control (Tab), that control alone is ringed, and Shift+Tab back to the digits draws it again.
TEST_F(LumarCodeInputTest, TheCurrentBoxIsRingedOnlyWhileTheDigitsHoldTheKeyboard) {
  const LumarPalette light = LumarPalette::light();
  setCode("123");
  QQuickItem* elsewhere = findItem(view_.root(), "elsewhere");
  // The second pixel in from the straight left edge of the current box, inside its 2-pixel ring
  // and past its 1-pixel outline: the ring's colour where the ring is drawn, the glass's where not.
  const auto ringDrawn = [&] {
    QQuickItem* current = box(3);
    return kittest::pixelAt(current, QPointF(1, current->height() / 2)) == light.accent;
  };
  struct Step {
    Qt::Key key;
    bool digitsHoldIt;
  };
  EXPECT_TRUE(ringDrawn()) << "the digits hold the keyboard";
  for (const Step& step : {Step{Qt::Key_Tab, false}, Step{Qt::Key_Backtab, true}}) {
    QTest::keyClick(view_.window(), step.key);
    ASSERT_TRUE(waitUntil([&] { return field_->hasActiveFocus() == step.digitsHoldIt; }));
    EXPECT_EQ(elsewhere->hasActiveFocus(), !step.digitsHoldIt);
    EXPECT_EQ(ringDrawn(), step.digitsHoldIt) << "after key " << step.key;
  }
}

// A PIN is read as the field that has the keyboard, named with the label and described with the
// count the boxes show, as digits are typed too; nothing assistive technologies can read of it
// (its text, its value) holds a digit.
TEST_F(LumarCodeInputTest, APinShowsDotsAndSpeaksOnlyTheCount) {
  view_.root()->setProperty("mode", static_cast<int>(qml_digit_input_mode::Pin));
  ASSERT_TRUE(field_->hasActiveFocus());
  QQuickItem* spoken = field_;
  EXPECT_EQ(accessibleText(spoken, QAccessible::Description), "0 of 6 digits entered");
  type("123");
  EXPECT_EQ(code(), "123");
  EXPECT_EQ(accessibleText(spoken, QAccessible::Description), "3 of 6 digits entered");
  // Reached again, it says how many are in.
  findItem(view_.root(), "elsewhere")->forceActiveFocus();
  EXPECT_EQ(accessibleText(spoken, QAccessible::Description), "3 of 6 digits entered");
  field_->forceActiveFocus();
  EXPECT_EQ(accessibleText(spoken, QAccessible::Description), "3 of 6 digits entered");
  EXPECT_EQ(accessibleText(spoken, QAccessible::Name), "Verification code");
  QAccessibleInterface* spokenInterface = QAccessible::queryAccessibleInterface(spoken);
  EXPECT_EQ(spokenInterface->role(), QAccessible::EditableText);
  for (const QString& read : {accessibleText(spoken, QAccessible::Value), field_->property("text").toString(),
                              spokenInterface->textInterface() != nullptr
                                  ? spokenInterface->textInterface()->text(0, spokenInterface->textInterface()->characterCount())
                                  : QString()}) {
    EXPECT_FALSE(read.contains(QLatin1Char('1')) || read.contains(QLatin1Char('2')) || read.contains(QLatin1Char('3')))
        << read.toStdString();
  }
  EXPECT_EQ(field_->property("text").toString(), maskedCode("123"));
  EXPECT_EQ(field_->property("echoMode").toInt(), 2);  // password
  const int hints = field_->property("inputMethodHints").toInt();
  EXPECT_TRUE(hints & Qt::ImhSensitiveData);
  EXPECT_TRUE(hints & Qt::ImhHiddenText);
  for (int index = 0; index < kCodeLength; ++index) {
    QQuickItem* dot = findItem(box(index), "digitDot");
    EXPECT_TRUE(dot->isVisible()) << index;
    EXPECT_DOUBLE_EQ(dot->opacity(), index < 3 ? 1.0 : 0.0) << index;
    EXPECT_DOUBLE_EQ(dot->width(), 12.0);
    EXPECT_FALSE(findItem(box(index), "digitText")->isVisible());
  }
  // Backspace, Delete inside and a paste reach the PIN through the mask.
  QTest::keyClick(view_.window(), Qt::Key_Backspace);
  EXPECT_EQ(code(), "12");
  QTest::keyClick(view_.window(), Qt::Key_Home);
  QTest::keyClick(view_.window(), Qt::Key_Delete);
  EXPECT_EQ(code(), "2");
  QTest::keyClick(view_.window(), Qt::Key_End);
  paste(QStringLiteral("34567"));
  EXPECT_TRUE(waitUntil([&] { return code() == "234567"; }));
  EXPECT_EQ(completions(), QStringList{"234567"});
  EXPECT_EQ(field_->property("text").toString(), maskedCode("234567"));
}

// A reader hears each digit typed into the code box as a text field says it, and a PIN box's by its
// count alone, never its mask: typed, erased, and emptied in one go (all of it selected and
// erased; the caller clearing a full PIN it took, as a retype or a wrong PIN does; the code set
// empty), where the page clearing a full PIN was told as six mask characters deleted.
TEST_F(LumarCodeInputTest, EachDigitIsHeardAsTypedAndAPinsOnlyByItsCount) {
  // The window's rules, as the application's: Qt's own telling of a text set passes through them.
  platform::ShownAccessibility::install();
  platform::FocusChain::install(view_.window());
  struct Row {
    bool pin;
    const char* emptied;
    const char* text;
    const char* counts;
  };
  const Row rows[] = {
      {false, "selected and erased", "0 +4; 1 +7; 2 +2; 2 -2; 0 -47; ", ""},
      {true, "selected and erased", "", "1, 2, 3, 2, 0, "},
      {true, "taken by the caller", "", "1, 2, 3, 2, 3, 4, 5, 0, "},
      {true, "set empty", "", "1, 2, 3, 2, 0, "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pin ? "PIN, " : "code, ") + row.emptied);
    setCode("");
    view_.root()->setProperty("clearsOnCompletion", false);
    view_.root()->setProperty("mode", static_cast<int>(row.pin ? qml_digit_input_mode::Pin : qml_digit_input_mode::OneTimeCode));
    ASSERT_TRUE(waitUntil([&] { return field_->hasActiveFocus(); }));
    QCoreApplication::processEvents();
    platform::uitest::ScreenReader reader;
    type("472");
    QTest::keyClick(view_.window(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return code() == "47"; }));
    const std::string emptied = row.emptied;
    if (emptied == "selected and erased") {
      QTest::keySequence(view_.window(), QKeySequence::SelectAll);
      QTest::keyClick(view_.window(), Qt::Key_Backspace);
    } else if (emptied == "taken by the caller") {
      view_.root()->setProperty("clearsOnCompletion", true);
      type("1234");
    } else {
      setCode("");
    }
    ASSERT_TRUE(waitUntil([&] { return code().isEmpty() && field_->property("text").toString().isEmpty(); }));
    const auto heard = [&] {
      std::string text;
      for (const platform::uitest::TextHeard& change : reader.textChanges()) {
        EXPECT_EQ(change.object, field_) << platform::uitest::describe(change);
        text += std::to_string(change.position) + (change.removed.isEmpty() ? "" : " -" + change.removed.toStdString()) +
                (change.inserted.isEmpty() ? "" : " +" + change.inserted.toStdString()) + "; ";
      }
      std::string counts;
      for (const platform::uitest::Told& each : reader.told()) {
        if (each.type == QAccessible::DescriptionChanged && each.object == field_) {
          counts += each.spoken.description.section(QLatin1Char(' '), 0, 0).toStdString() + ", ";
        }
      }
      return "text: " + text + " counts: " + counts;
    };
    const std::string expected = std::string("text: ") + row.text + " counts: " + row.counts;
    EXPECT_TRUE(waitUntil([&] { return heard() == expected; })) << heard();
  }
}

// A PIN's count changes once for the digit that completes it, after the completion's report has
// run: to "0 of 6" where the caller takes the code away from it (a retype, a wrong PIN), else to
// "6 of 6"; to nothing where the caller takes it away to check it and tells no count meanwhile
// (told "0 of 6", as if emptied by a fault, just before the check). (A reader, who reads a changed
// description after the fact, heard the sixth digit as "0 of 6" and the clearing as "0 of 6" again.)
// Told the count again, the field says it.
TEST_F(LumarCodeInputTest, APinsCountChangesOnceForTheCompletingDigitToWhatItsCallerLeaves) {
  // The application's rule: what is told of the field settles within the turn of the report.
  platform::ShownAccessibility::install();
  view_.root()->setProperty("mode", static_cast<int>(qml_digit_input_mode::Pin));
  struct Row {
    const char* name;
    bool clears;
    bool checks;
    const char* heard;
  };
  const Row rows[] = {{"cleared", true, false, "0 of 6 digits entered"},
                      {"kept", false, false, "6 of 6 digits entered"},
                      {"cleared to be checked", true, true, ""}};
  QObject* completing = otp_->findChild<QObject*>("codeCompletionLater");
  ASSERT_NE(completing, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view_.root()->setProperty("describesCount", true);
    setCode("");
    spy_->clear();
    view_.root()->setProperty("clearsOnCompletion", row.clears);
    view_.root()->setProperty("checksOnCompletion", row.checks);
    ASSERT_TRUE(waitUntil([&] { return field_->hasActiveFocus(); }));
    type("12345");
    EXPECT_EQ(accessibleText(field_, QAccessible::Description), "5 of 6 digits entered");
    platform::uitest::ScreenReader reader;
    type("6");
    ASSERT_TRUE(waitUntil([&] { return completions() == QStringList{"123456"} && !completing->property("running").toBool(); }));
    std::vector<std::string> told;
    for (const platform::uitest::Told& each : reader.told()) {
      if (each.type == QAccessible::DescriptionChanged && each.object == field_) told.push_back(each.spoken.description.toStdString());
    }
    EXPECT_EQ(told, std::vector<std::string>{row.heard});
    EXPECT_EQ(accessibleText(field_, QAccessible::Description), row.heard) << "what a reader reads after it";
    if (row.checks) {
      view_.root()->setProperty("describesCount", true);
      EXPECT_EQ(accessibleText(field_, QAccessible::Description), "0 of 6 digits entered") << "the check answered";
    }
  }
}

// A key that types no digit into a code box (a letter, a space, a sign) changes nothing: no edit
// goes to the caller and a reader is told nothing, where a PIN box told a dot inserted and then
// deleted and the e-mail code box the letter. Digits, Backspace and a paste still go in.
TEST_F(LumarCodeInputTest, AKeyThatTypesNoDigitChangesNothingAndTellsNothing) {
  platform::FocusChain::install(view_.window());
  for (const bool pin : {false, true}) {
    SCOPED_TRACE(pin ? "PIN" : "code");
    setCode("");
    view_.root()->setProperty("mode", static_cast<int>(pin ? qml_digit_input_mode::Pin : qml_digit_input_mode::OneTimeCode));
    ASSERT_TRUE(waitUntil([&] { return field_->hasActiveFocus(); }));
    type("12");
    const QStringList edits = view_.root()->property("edits").toStringList();
    const QString shown = field_->property("text").toString();
    platform::uitest::ScreenReader reader;
    for (const char key : {'a', 'Z', ' ', '-', '.'}) QTest::keyClick(view_.window(), key);
    QTest::keyClick(view_.window(), Qt::Key_E, Qt::ShiftModifier);
    EXPECT_EQ(code(), "12");
    EXPECT_EQ(field_->property("text").toString(), shown);
    EXPECT_EQ(view_.root()->property("edits").toStringList().mid(edits.size()).join(QLatin1Char(',')).toStdString(), "")
        << "no edit goes out";
    QCoreApplication::processEvents();
    EXPECT_TRUE(reader.textChanges().empty()) << platform::uitest::describe(reader.textChanges().front());
    type("3");
    QTest::keyClick(view_.window(), Qt::Key_Backspace);
    EXPECT_EQ(code(), "12");
    paste(QStringLiteral("x34"));
    EXPECT_TRUE(waitUntil([&] { return code() == "1234"; }));
  }
}

TEST(LumarCodeInput, TheLabelIsTheKitsOrTheGivenOneAnEmptyOneStaysEmpty) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Column {
  width: 400
  LumarOTPInput { objectName: "given"; label: "PIN" }
  LumarOTPInput { objectName: "empty"; label: "" }
}
)")) << view.errors().toStdString();
  EXPECT_EQ(accessibleText(findItem(findItem(view.root(), "given"), "codeField"), QAccessible::Name), "PIN");
  EXPECT_EQ(accessibleText(findItem(findItem(view.root(), "empty"), "codeField"), QAccessible::Name), "");
}

// A page whose context goes before its items (a flow moving on before the input's first turn):
// what the input left for later (its first focus, a write-back) must not run against it.
TEST(LumarCodeInput, AnInputWhoseContextGoesAtOnceLeavesNothingToRunLater) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
Item { width: 400; height: 100 }
)")) << view.errors().toStdString();
  QQmlComponent component(&view.engine());
  component.setData(R"(
import QtQuick
import LumarUI
Item { LumarOTPInput { code: "1234567" } }
)", QUrl(QStringLiteral("qrc:/torn-down.qml")));
  std::vector<std::unique_ptr<QObject>> pages;
  for (int round = 0; round < 3; ++round) {
    auto* context = new QQmlContext(view.engine().rootContext());
    pages.emplace_back(component.create(context));
    ASSERT_NE(pages.back(), nullptr) << component.errorString().toStdString();
    qobject_cast<QQuickItem*>(pages.back().get())->setParentItem(qobject_cast<QQuickItem*>(view.root()));
    delete context;
  }
  QTest::qWait(50);
  pages.clear();
  QTest::qWait(10);
  SUCCEED();
}

}  // namespace
}  // namespace lumar::ui::lumar_code_input_test
