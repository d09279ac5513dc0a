#pragma once
// The rules of a note's parts list: which parts show and which fold into the done list, how
// each row behaves, the spoken label, and the list's own answering state (the one open answer
// field, the answers it sent). The view holds one NotePartsListState per shown list.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/notes/note_dates.hpp"
#include "shared/sharedviewmodel/notes/note_row_lines.hpp"

namespace vorla::app {

using sharedviewmodel::NotePartRow;

// What the caller handed the list: a toggle makes it interactive, an answer callback lets
// questions be answered.
struct NotePartsListMode {
  bool hasToggle = false;
  bool hasAnswer = false;
  bool isInPlace = false;
};

enum class NotePartRowKind { plain, toggle, question };

// Every part read-only or in place; otherwise the open ones.
std::vector<NotePartRow> notePartsShown(const std::vector<NotePartRow>& parts, const NotePartsListMode& mode);
// The done ones of an interactive list that is not in place; else none.
std::vector<NotePartRow> notePartsDone(const std::vector<NotePartRow>& parts, const NotePartsListMode& mode);
NotePartRowKind notePartRowKind(const NotePartRow& part, const NotePartsListMode& mode);
// A done part that is not a question is grey; it is struck through too unless in place.
bool notePartIsGrey(const NotePartRow& part);
bool notePartIsStruck(const NotePartRow& part, const NotePartsListMode& mode);
// The text, the stored answer and the day label, joined by ", ".
QString notePartSpokenLabel(const NotePartRow& part, const NoteDateStyle& style = {});
// The day label of the part's date, with the time unless all-day; none without a date.
std::optional<QString> notePartDate(const NotePartRow& part, const NoteDateStyle& style = {});
// "%lld done" for the done header.
QString notePartsDoneHeader(long long count);
// "Open <shown text>" for each link of the part's text, and the links' addresses beside them.
struct NotePartLinkAction {
  QString label;
  QString url;
};
std::vector<NotePartLinkAction> notePartLinkActions(const NotePartRow& part);

class NotePartsListState {
 public:
  // Takes the part and the answer text; true when the answer was taken.
  using Answer = std::function<bool(const NotePartRow&, const QString&)>;

  struct ShownAnswer {
    QString text;
    // Stored on the part (primary colour), not only sent by this list (secondary).
    bool isStored = false;
  };

  // The stored answer, else the one this list sent.
  std::optional<ShownAnswer> answerOf(const NotePartRow& part) const;

  // One answer per part and list: a second is ignored; a refused one records nothing.
  void sendAnswer(const QString& text, const NotePartRow& part, const Answer& onAnswer);
  // Opens this part's field empty (closing any other) and focuses it.
  void startWriting(const NotePartRow& part);
  // The trimmed field is sent unless blank or the list is disabled (the field then stays);
  // after a send the field closes whatever the answer.
  void submitWrittenAnswer(const NotePartRow& part, bool isToggleEnabled, const Answer& onAnswer);
  // Turning disabled closes the field and drops its text.
  void toggleEnabledChanged(bool isToggleEnabled);
  void toggleShowsDone() { showsDone_ = !showsDone_; }
  void setWritten(const QString& text) { written_ = text; }

  const std::optional<std::string>& writingPartId() const { return writingPartId_; }
  const QString& written() const { return written_; }
  bool isWriting() const { return isWriting_; }
  bool showsDone() const { return showsDone_; }

 private:
  void closeField();

  std::optional<std::string> writingPartId_;
  QString written_;
  std::map<std::string, QString> sent_;
  bool showsDone_ = false;
  bool isWriting_ = false;
};

}  // namespace vorla::app
