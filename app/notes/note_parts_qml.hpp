#pragma once
// The parts of a note for QML: the callbacks a caller hands a parts list (NotePartActions, C++
// functions or QML functions), the body's parts (NoteBodyParts: rows, whether they may be
// worked, the callbacks) and the state and rows of one shown list (NotePartsList, behind
// NotePartsView.qml). Main thread only.
//
//   NoteBodyParts { rows: note.parts; isToggleEnabled: true
//                   toggle: (part) => notes.setPartDone(part.id, !part.isDone)
//                   answer: (part, text) => notes.answerPart(part.id, text) }

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <boost/describe.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/notes/note_body_layout.hpp"
#include "app/notes/note_parts_list.hpp"
#include "platform/qt/id_list_model.hpp"

namespace vorla::app {

using NotePartToggle = std::function<void(const NotePartRow&)>;

// The callbacks of a parts list. A C++ callback set with setCallbacks wins over a QML function.
class NotePartActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // function(part): ticks a part done or open again; undefined: none.
  Q_PROPERTY(QJSValue toggle READ toggle WRITE setToggle NOTIFY actionsChanged)
  // function(part, text) returning whether the answer was taken; undefined: none.
  Q_PROPERTY(QJSValue answer READ answer WRITE setAnswer NOTIFY actionsChanged)

 public:
  explicit NotePartActions(QObject* parent = nullptr);

  void setCallbacks(NotePartToggle onToggle, NotePartsListState::Answer onAnswer);
  // Empty when there is none.
  NotePartToggle onToggle() const;
  NotePartsListState::Answer onAnswer() const;

  QJSValue toggle() const { return toggle_; }
  QJSValue answer() const { return answer_; }
  void setToggle(const QJSValue& value);
  void setAnswer(const QJSValue& value);

 Q_SIGNALS:
  void actionsChanged();

 private:
  QVariant partValue(const NotePartRow& part) const;

  NotePartToggle nativeToggle_;
  NotePartsListState::Answer nativeAnswer_;
  QJSValue toggle_;
  QJSValue answer_;
};

// The body's parts: its part blocks show these rows live, worked through the callbacks.
class NoteBodyPartsObject : public NotePartActions {
  Q_OBJECT
  QML_NAMED_ELEMENT(NoteBodyParts)
  // The part rows, each a map of NotePartRow's fields.
  Q_PROPERTY(QVariant rows READ rows WRITE setRows NOTIFY partsChanged)
  Q_PROPERTY(bool isToggleEnabled READ isToggleEnabled WRITE setIsToggleEnabled NOTIFY partsChanged)

 public:
  explicit NoteBodyPartsObject(QObject* parent = nullptr);
  NoteBodyPartsObject(NoteBodyParts parts, QObject* parent);

  void setParts(NoteBodyParts parts);
  QVariant rows() const { return rows_; }
  void setRows(const QVariant& rows);
  bool isToggleEnabled() const { return isToggleEnabled_; }
  void setIsToggleEnabled(bool enabled);

 Q_SIGNALS:
  void partsChanged();

 private:
  QVariant rows_;
  bool isToggleEnabled_ = false;
};

// One row of a shown parts list, everything its view draws and reads out.
struct NotePartLine {
  std::string partId;
  std::string text;
  // "plain", "toggle" or "question".
  std::string kind;
  bool isDone = false;
  bool isGrey = false;
  bool isStruck = false;
  std::string answer;
  bool hasAnswer = false;
  bool isAnswerStored = false;
  // The day label; "" without a date.
  std::string date;
  std::string spokenLabel;
  // What a screen reader says after the label: the value, then the hint.
  std::string accessibleDescription;
  std::vector<std::string> options;
  bool showsOptions = false;
  bool showsField = false;
  // The context menu's first item ("" while the list may not be worked) and its icon.
  std::string menuToggleTitle;
  std::string menuToggleIcon;
  // "Open <link>" and the link's address, one pair per link of the text.
  std::vector<std::string> linkLabels;
  std::vector<std::string> linkUrls;

  bool operator==(const NotePartLine&) const = default;
};
BOOST_DESCRIBE_STRUCT(NotePartLine, (),
                      (partId, text, kind, isDone, isGrey, isStruck, answer, hasAnswer, isAnswerStored, date,
                       spokenLabel, accessibleDescription, options, showsOptions, showsField, menuToggleTitle,
                       menuToggleIcon, linkLabels, linkUrls))

// The rows of a parts list for its state (pure: tested alone).
std::vector<NotePartLine> notePartLines(const std::vector<NotePartRow>& parts, const NotePartsListMode& mode,
                                        bool isToggleEnabled, const NotePartsListState& state);

class NotePartsList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant parts READ parts WRITE setParts NOTIFY inputsChanged)
  Q_PROPERTY(int moreOpen READ moreOpen WRITE setMoreOpen NOTIFY inputsChanged)
  Q_PROPERTY(bool isToggleEnabled READ isToggleEnabled WRITE setIsToggleEnabled NOTIFY inputsChanged)
  Q_PROPERTY(bool isInPlace READ isInPlace WRITE setIsInPlace NOTIFY inputsChanged)
  // None: the list is read-only.
  Q_PROPERTY(vorla::app::NotePartActions* actions READ actions WRITE setActions NOTIFY inputsChanged)
  Q_PROPERTY(QObject* shown READ shown CONSTANT)
  Q_PROPERTY(QObject* done READ done CONSTANT)
  Q_PROPERTY(bool hasDone READ hasDone NOTIFY stateChanged)
  Q_PROPERTY(QString doneHeader READ doneHeader NOTIFY stateChanged)
  Q_PROPERTY(QString doneDescription READ doneDescription NOTIFY stateChanged)
  Q_PROPERTY(bool showsDone READ showsDone NOTIFY stateChanged)
  Q_PROPERTY(QString moreText READ moreText NOTIFY stateChanged)
  Q_PROPERTY(double spacing READ spacing NOTIFY stateChanged)
  Q_PROPERTY(QString written READ written NOTIFY writtenChanged)
  Q_PROPERTY(bool isWriting READ isWriting NOTIFY stateChanged)

 public:
  explicit NotePartsList(QObject* parent = nullptr);
  ~NotePartsList() override;

  QVariant parts() const { return partsValue_; }
  void setParts(const QVariant& parts);
  int moreOpen() const { return moreOpen_; }
  void setMoreOpen(int count);
  bool isToggleEnabled() const { return isToggleEnabled_; }
  void setIsToggleEnabled(bool enabled);
  bool isInPlace() const { return isInPlace_; }
  void setIsInPlace(bool inPlace);
  NotePartActions* actions() const { return actions_; }
  void setActions(NotePartActions* actions);

  QObject* shown() const { return shown_.get(); }
  QObject* done() const { return done_.get(); }
  bool hasDone() const { return hasDone_; }
  QString doneHeader() const;
  QString doneDescription() const;
  bool showsDone() const { return state_.showsDone(); }
  QString moreText() const;
  double spacing() const;
  QString written() const { return state_.written(); }
  bool isWriting() const { return state_.isWriting(); }
  const NotePartsListState& state() const { return state_; }

  Q_INVOKABLE void toggleShowsDone();
  // Calls the toggle with the part while the list may be worked.
  Q_INVOKABLE void toggle(const QString& partId);
  Q_INVOKABLE void sendAnswer(const QString& partId, const QString& text);
  Q_INVOKABLE void startWriting(const QString& partId);
  Q_INVOKABLE void setWritten(const QString& text);
  Q_INVOKABLE void submitWrittenAnswer(const QString& partId);

 Q_SIGNALS:
  void inputsChanged();
  void stateChanged();
  void writtenChanged();

 private:
  NotePartsListMode mode() const;
  const NotePartRow* partOf(const QString& partId) const;
  void refresh();

  QVariant partsValue_;
  std::vector<NotePartRow> parts_;
  int moreOpen_ = 0;
  bool isToggleEnabled_ = false;
  bool isInPlace_ = false;
  QPointer<NotePartActions> actions_;
  QMetaObject::Connection actionsWatch_;
  NotePartsListState state_;
  bool hasDone_ = false;
  std::unique_ptr<platform::IdListModel<NotePartLine>> shown_;
  std::unique_ptr<platform::IdListModel<NotePartLine>> done_;
};

}  // namespace vorla::app
