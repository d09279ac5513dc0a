#pragma once
// The menu bar's mnemonics. A menu's title marks its letter with "&" before it ("&File", "&&"
// is a plain "&"), as Qt's menu bar takes it: Alt with the letter opens that menu from anywhere
// in the window, and the letter is never typed into the field that has the keyboard. The title
// is drawn without the mark, its letter underlined while Alt is held in the window. F10 opens
// the bar's first menu, and closes it again, as every menu bar here does. Under a modal layer (a
// sheet, an alert) the bar is out of reach: no letter is underlined and F10 does nothing.
//
// QML (import Vorla.Shell): the singleton MacMenuMnemonics (plain(title), styled(title,
// underlined) as StyledText, marked(name, index) a name as a title), and MacMenuMnemonicKeys { menuBar: … } in the window, which
// reports `isAltHeld` and answers F10. Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

// The title as a person reads it: the marks taken out ("&File" gives "File", "A&&B" "A&B").
QString withoutMnemonic(const QString& title);
// The title as StyledText: escaped, its marked letter underlined when `underlined`.
QString styledMnemonic(const QString& title, bool underlined);
// The letter a title marks as its mnemonic ("&File" gives "F"), null when it marks none.
QChar mnemonicLetter(const QString& title);
// `name` as a title whose mnemonic is its letter at `index` (none when out of range): each "&"
// of the name doubled, so that it reads as itself, and the mark put before that letter.
QString mnemonicTitle(const QString& name, qsizetype index);

class MacMenuMnemonics : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit MacMenuMnemonics(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE QString plain(const QString& title) const { return withoutMnemonic(title); }
  Q_INVOKABLE QString styled(const QString& title, bool underlined) const {
    return styledMnemonic(title, underlined);
  }
  Q_INVOKABLE QString marked(const QString& name, int index) const { return mnemonicTitle(name, index); }
};

// Opens the first shown menu of `menuBar` (a MenuBar) as a click on its title does: closes it
// when it is the open one, and moves there from another open menu.
void openFirstMenu(QQuickItem* menuBar);

// The window's keys of the bar, heard before anything in the window (an open menu included):
// Alt held or let go, and F10 (taken: nothing else sees it).
class MacMenuMnemonicKeys : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* menuBar READ menuBar WRITE setMenuBar NOTIFY menuBarChanged)
  Q_PROPERTY(bool isAltHeld READ isAltHeld NOTIFY isAltHeldChanged)

 public:
  explicit MacMenuMnemonicKeys(QQuickItem* parent = nullptr);

  QQuickItem* menuBar() const { return menuBar_; }
  void setMenuBar(QQuickItem* menuBar);
  bool isAltHeld() const { return isAltHeld_; }

 Q_SIGNALS:
  void menuBarChanged();
  void isAltHeldChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void watch(QQuickWindow* window);
  void setAltHeld(bool held);

  QPointer<QQuickItem> menuBar_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection activeConnection_;
  bool isAltHeld_ = false;
};

}  // namespace vorla::app
