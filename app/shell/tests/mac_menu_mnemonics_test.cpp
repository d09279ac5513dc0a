#include "app/shell/shortcut/mac_menu_mnemonics.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorla::app::mac_menu_mnemonics_test {
namespace {

// A name made a title with its mnemonic on a given letter: each "&" of the name reads as itself
// (drawn, and stripped back to the name), and only the chosen letter is underlined.
TEST(MnemonicTitleTest, ANameKeepsItsAmpersandsAndMarksOneLetter) {
  struct Row {
    const char* name;
    qsizetype index;
    const char* title;
    const char* styled;
  };
  for (const Row& row : {Row{"Vorla", 1, "V&orla", "V<u>o</u>rla"},
                         Row{"Tom & Jo", 1, "T&om && Jo", "T<u>o</u>m &amp; Jo"},
                         Row{"A&B", 0, "&A&&B", "<u>A</u>&amp;B"},
                         // The letter is an "&": no mark, the name as it is.
                         Row{"A&B", 1, "A&&B", "A&amp;B"},
                         Row{"Vorla", 9, "Vorla", "Vorla"}, Row{"", 0, "", ""}}) {
    SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(row.index));
    const QString title = mnemonicTitle(QString::fromUtf8(row.name), row.index);
    EXPECT_EQ(title, QString::fromUtf8(row.title));
    EXPECT_EQ(withoutMnemonic(title), QString::fromUtf8(row.name));
    EXPECT_EQ(styledMnemonic(title, true), QString::fromUtf8(row.styled));
  }
}

}  // namespace
}  // namespace vorla::app::mac_menu_mnemonics_test
