#include "app/composer/native_text_edits.hpp"

#include <gtest/gtest.h>

#include <QStringList>

namespace vorla::app {
namespace {

// The record after typing "a", "ab", "abc" with none of the echoes back yet.
NativeTextEdits typedAbc() {
  NativeTextEdits edits;
  edits.recordEdit("", "a");
  edits.recordEdit("a", "ab");
  edits.recordEdit("ab", "abc");
  return edits;
}

TEST(NativeTextEdits, TellsEchoesOfOlderTypingFromTheOwnersText) {
  const NativeTextEdits start = typedAbc();
  ASSERT_EQ(start.pending, QString("abc"));
  ASSERT_EQ(start.superseded, (std::set<QString>{"", "a", "ab"}));

  struct Case {
    const char* text;
    bool accepted;
    bool keptRecord;
  };
  for (const Case& c : {Case{"a", false, true}, Case{"ab", false, true}, Case{"", false, true}, Case{"abc", true, false},
                        Case{"x", true, false}}) {
    NativeTextEdits edits = start;
    EXPECT_EQ(edits.accepts(c.text), c.accepted) << c.text;
    if (c.keptRecord) {
      EXPECT_EQ(edits.pending, start.pending) << c.text;
      EXPECT_EQ(edits.superseded, start.superseded) << c.text;
    } else {
      EXPECT_FALSE(edits.pending) << c.text;
      EXPECT_TRUE(edits.superseded.empty()) << c.text;
    }
  }
}

TEST(NativeTextEdits, ResetLetsTheOwnerClearTheField) {
  NativeTextEdits edits = typedAbc();
  edits.appliedAppearance = "light:1.0:18.0";
  EXPECT_FALSE(edits.accepts(""));  // a sent draft cleared while an echo is missing
  edits.reset();
  EXPECT_TRUE(edits.accepts(""));
  EXPECT_EQ(edits.appliedAppearance, QString("light:1.0:18.0"));
}

// Keystrokes whose echoes arrive late, several keystrokes behind: the field's content (what an
// accepted text would replace it with) never goes back to an older text.
TEST(NativeTextEdits, LateEchoesNeverBringBackAnOlderText) {
  for (int lag : {1, 2, 3, 5}) {
    NativeTextEdits edits;
    QString bound;  // the binding's text: the last edit, or the last echo the owner wrote
    QString shown;  // the field's content
    QStringList echoes;
    const QString typed = "hello world";
    auto arrive = [&] {
      bound = echoes.takeFirst();
      if (edits.accepts(bound)) shown = bound;
    };
    for (int i = 0; i < typed.size(); ++i) {
      const QString next = typed.left(i + 1);
      edits.recordEdit(bound, next);
      bound = next;
      shown = next;
      echoes << next;
      if (echoes.size() > lag) arrive();
      EXPECT_EQ(shown, next) << "lag " << lag;
    }
    while (!echoes.isEmpty()) arrive();
    EXPECT_EQ(shown, typed) << "lag " << lag;
  }
}

}  // namespace
}  // namespace vorla::app
