#pragma once
// Qt Quick's own file dialog, which is drawn where the desktop offers no dialog of its own, made
// to fit the application: the chosen row readable in the application's palette (a style that
// washes the choice in a pale accent gets the palette's text colour on it), the row drawn as
// chosen always the chosen file's (none while nothing is chosen and the Open button waits), and
// file names matched by the filters in any letter case, as the intake reads them (the list's rows
// listed by PanelFolderModel, a file that comes or goes changing its own row alone), each file
// row named for a screen reader by its file's name (Qt's rows are unnamed), the button that goes
// up a folder named ("Parent folder"), the field a path is typed in named as the path bar is
// ("Folder path") and, as it hides, giving the keyboard to the folder's rows (a path taken) or back
// to where it was (Escape), the text Qt sets in it on its way out told to no reader, the Filter box named by its label and described by its
// choice's name and its entries named by their filters' names (not by the whole text of each,
// every pattern of it), and the keyboard, which Qt leaves on the list itself as the panel opens
// and as a folder is listed anew, on a row (the chosen file's, else the first; the arrows going on
// from the file it is on, however often the folder is listed anew meanwhile, Home and End to the
// first and last row, Page Down and Page Up by a page of the rows shown whole; the row the folder's
// changes move it to, its row gone, and the row it lands on in a folder just listed, told to a
// reader once it rests there, and no row told whose file has gone by then; each row shown to a
// reader only once it has stood as long, so that a busy folder's file gone a moment after it came
// is told of no reader); the list itself a list named by its folder's name, which tells a reader
// "This folder is empty" where the keyboard rests on it with no row to go to and the folder holds
// nothing to show (not where the filter hides what it holds); its combo boxes' lists menus of their choices, the entry the arrows are on
// told focused, Alt+Down opening a closed box's list and Alt+Up closing it; and Backspace going to
// the folder above as the "Parent folder" button and Alt+Up do, but in a text field.
// A desktop's own dialog is left as it is. Main thread only.
//
// QML (import Vorla.Composer): FileDialogLook { dialog: someFileDialog }; C++: watch(dialog).

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

#include "platform/async/timer_clock.hpp"

namespace vorla::app {

// The WCAG contrast ratio of two colours, 1 to 21; text wants 4.5.
double contrastRatio(const QColor& a, const QColor& b);

// The clock the panels read how long ago a reader was told of a row by, and wait on (the system's
// timer clock; a test's own while set, null for the system's again).
void setFileDialogClockForProcess(platform::TimerClock* clock);

// How long the keyboard rests on the row the folder moved it to (its row gone from the folder), or
// on the row it landed on in a folder just listed, before a reader is told of that row, and how
// long a row stands before it is shown to a reader; a move of the person's own is told at once.
inline constexpr std::chrono::milliseconds kFileDialogMovedRowRest{200};

class FileDialogLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A QtQuick.Dialogs FileDialog: each time it shows, its panel is fitted.
  Q_PROPERTY(QObject* dialog READ dialog WRITE setDialog NOTIFY dialogChanged)

 public:
  explicit FileDialogLook(QObject* parent = nullptr);

  QObject* dialog() const { return dialog_; }
  void setDialog(QObject* dialog);

  // A look that lives as long as `dialog` and fits each of its showings.
  static void watch(QObject* dialog);

  // The panel Qt Quick draws for `dialog` while it shows: the visible Qt Quick file dialog of
  // the dialog's window with the dialog's title; none for a desktop dialog or a hidden one.
  static QObject* shownPanel(QObject* dialog);
  // Fits a shown panel (see above); nothing for none.
  static void fit(QObject* panel);

 Q_SIGNALS:
  void dialogChanged();

 private Q_SLOTS:
  void dialogVisibleChanged();

 private:
  QPointer<QObject> dialog_;
  QMetaObject::Connection visibleConnection_;
};

}  // namespace vorla::app
