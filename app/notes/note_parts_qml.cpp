/*
 * Builds the lines a QML parts list draws from note part rows, and routes ticks and answers back
 * to C++ or QML callbacks. The setters of NotePartsList store an input and call refresh, which
 * derives the mode from the callbacks at hand, splits the rows into shown and done, fills both
 * models and then signals. User actions find the part by id and go through the callback or the
 * list's answering state. NotePartActions picks the callback, and its change signal makes a list
 * that holds it refresh.
 */
#include "app/notes/note_parts_qml.hpp"

#include <QJSEngine>
#include <QtQml/qqml.h>

#include <algorithm>

#include "app/notes/note_qml_values.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/localized_plural.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app {
namespace {

// The key is handed over as the second text too, so callers write the English wording once.
std::string localizedText(const char* key) { return platform::localized(key, QString::fromUtf8(key)).toStdString(); }

bool isFunction(const QJSValue& value) { return value.isCallable(); }

// "Done" and "Marks it open again" give "Done, Marks it open again"; an empty second text leaves
// no trailing comma.
std::string joined(const std::string& first, const std::string& second) {
  if (second.empty()) return first;
  return first + ", " + second;
}

// Works out one row from the part, the mode and the answering state. Fields that do not apply to
// the row's kind keep their empty defaults, and the view relies on that to leave things out.
NotePartLine lineOf(const NotePartRow& part, const NotePartsListMode& mode, bool isToggleEnabled,
                    const NotePartsListState& state) {
  NotePartLine line;
  line.partId = part.id;
  line.text = part.text;
  const NotePartRowKind kind = notePartRowKind(part, mode);
  line.kind = kind == NotePartRowKind::question ? "question" : kind == NotePartRowKind::toggle ? "toggle" : "plain";
  line.isDone = part.isDone;
  line.isGrey = notePartIsGrey(part);
  line.isStruck = notePartIsStruck(part, mode);
  // hasAnswer is set apart from the text, so the row counts as answered whatever the text holds.
  // An answer only sent by this list counts as well, with isAnswerStored false.
  if (const auto answer = state.answerOf(part)) {
    line.answer = answer->text.toStdString();
    line.hasAnswer = true;
    line.isAnswerStored = answer->isStored;
  }
  if (const auto date = notePartDate(part)) line.date = date->toStdString();
  line.spokenLabel = notePartSpokenLabel(part).toStdString();
  if (kind == NotePartRowKind::toggle) {
    const std::string value = localizedText(part.isDone ? "Done" : "Open");
    // The hint names what a tap would do, so it is dropped when the list may not be worked: a done
    // part reads "Done, Marks it open again" when enabled and just "Done" when disabled.
    line.accessibleDescription =
        isToggleEnabled ? joined(value, localizedText(part.isDone ? "Marks it open again" : "Marks it done")) : value;
    if (isToggleEnabled) {
      line.menuToggleTitle = localizedText(part.isDone ? "Mark as not done" : "Mark as done");
      line.menuToggleIcon = part.isDone ? "ic_circle" : "ic_circle_check";
    }
  } else if (kind == NotePartRowKind::question) {
    line.accessibleDescription =
        line.hasAnswer ? platform::fillPlaceholders(platform::localized("Answered: %@", QStringLiteral("Answered: %@")),
                                                    {QString::fromStdString(line.answer)})
                             .toStdString()
                       : localizedText("Not answered");
    // Options vanish as soon as there is an answer, stored or sent. The field needs the options
    // and also the state's writing id to equal this part's; the state holds a single id, so
    // opening one field closes the other.
    line.showsOptions = !line.hasAnswer;
    if (line.showsOptions) line.options = part.ask.value_or(std::vector<std::string>{});
    line.showsField = line.showsOptions && state.writingPartId() == part.id;
  }
  // Label and address are pushed in the same step, so index i of one list belongs to index i of
  // the other.
  for (const NotePartLinkAction& action : notePartLinkActions(part)) {
    line.linkLabels.push_back(action.label.toStdString());
    line.linkUrls.push_back(action.url.toStdString());
  }
  return line;
}

// Rows are matched by part id, so the ids within one list must differ. No derived roles are added.
std::unique_ptr<platform::IdListModel<NotePartLine>> lineModel(QObject* parent) {
  return std::make_unique<platform::IdListModel<NotePartLine>>([](const NotePartLine& line) { return line.partId; },
                                                                std::vector<platform::IdListModel<NotePartLine>::DerivedRole>{},
                                                                parent);
}

}  // namespace

NotePartActions::NotePartActions(QObject* parent) : QObject(parent) {}

// Either callback may be empty; onToggle and onAnswer then fall back to the QML function. One
// signal covers both changes.
void NotePartActions::setCallbacks(NotePartToggle onToggle, NotePartsListState::Answer onAnswer) {
  nativeToggle_ = std::move(onToggle);
  nativeAnswer_ = std::move(onAnswer);
  Q_EMIT actionsChanged();
}

QVariant NotePartActions::partValue(const NotePartRow& part) const { return platform::toQml(part); }

// The returned function owns a copy of the QML function but only a weak pointer to this object, so
// it may outlive it: once the object is gone, or when it belongs to no QML engine, the call does
// nothing. An empty result tells NotePartsList::mode that there is no toggle.
NotePartToggle NotePartActions::onToggle() const {
  if (nativeToggle_) return nativeToggle_;
  if (!isFunction(toggle_)) return {};
  return [self = QPointer<NotePartActions>(const_cast<NotePartActions*>(this)), function = toggle_](const NotePartRow& part) mutable {
    QJSEngine* engine = self ? qjsEngine(self.data()) : nullptr;
    if (!engine) return;
    function.call({engine->toScriptValue(self->partValue(part))});
  };
}

// Same lookup and lifetime as onToggle.
NotePartsListState::Answer NotePartActions::onAnswer() const {
  if (nativeAnswer_) return nativeAnswer_;
  if (!isFunction(answer_)) return {};
  return [self = QPointer<NotePartActions>(const_cast<NotePartActions*>(this)), function = answer_](const NotePartRow& part,
                                                                           const QString& text) mutable {
    QJSEngine* engine = self ? qjsEngine(self.data()) : nullptr;
    if (!engine) return false;
    const QJSValue result = function.call({engine->toScriptValue(self->partValue(part)), QJSValue(text)});
    // The answer counts as taken only if the function ran without an error and returned something
    // truthy. A QML function that returns nothing yields undefined, which reads as refused.
    return !result.isError() && result.toBool();
  };
}

void NotePartActions::setToggle(const QJSValue& value) {
  toggle_ = value;
  Q_EMIT actionsChanged();
}

void NotePartActions::setAnswer(const QJSValue& value) {
  answer_ = value;
  Q_EMIT actionsChanged();
}

NoteBodyPartsObject::NoteBodyPartsObject(QObject* parent) : NotePartActions(parent) {}

NoteBodyPartsObject::NoteBodyPartsObject(NoteBodyParts parts, QObject* parent) : NotePartActions(parent) {
  setParts(std::move(parts));
}

// Rows and flag are stored before setCallbacks signals, so a listener to actionsChanged already
// reads the new rows.
void NoteBodyPartsObject::setParts(NoteBodyParts parts) {
  rows_ = platform::toQml(parts.rows);
  isToggleEnabled_ = parts.isToggleEnabled;
  setCallbacks(std::move(parts.onToggle), std::move(parts.onAnswer));
  Q_EMIT partsChanged();
}

void NoteBodyPartsObject::setRows(const QVariant& rows) {
  rows_ = rows;
  Q_EMIT partsChanged();
}

void NoteBodyPartsObject::setIsToggleEnabled(bool enabled) {
  if (enabled == isToggleEnabled_) return;
  isToggleEnabled_ = enabled;
  Q_EMIT partsChanged();
}

std::vector<NotePartLine> notePartLines(const std::vector<NotePartRow>& parts, const NotePartsListMode& mode,
                                        bool isToggleEnabled, const NotePartsListState& state) {
  std::vector<NotePartLine> lines;
  for (const NotePartRow& part : parts) lines.push_back(lineOf(part, mode, isToggleEnabled, state));
  return lines;
}

// Both models get this list as parent and a unique_ptr as owner. The members are destroyed before
// the QObject base deletes its children, so each model is freed once.
NotePartsList::NotePartsList(QObject* parent) : QObject(parent), shown_(lineModel(this)), done_(lineModel(this)) {}

NotePartsList::~NotePartsList() { disconnect(actionsWatch_); }

// The value as given is kept for the property getter, the parsed rows for everything else. There
// is no equality check, so every write rebuilds the lines.
void NotePartsList::setParts(const QVariant& parts) {
  partsValue_ = parts;
  parts_ = notePartRowsOf(parts);
  refresh();
  Q_EMIT inputsChanged();
}

void NotePartsList::setMoreOpen(int count) {
  if (count == moreOpen_) return;
  moreOpen_ = count;
  // moreText is notified through stateChanged, which refresh emits; inputsChanged alone would
  // leave the old count on screen.
  refresh();
  Q_EMIT inputsChanged();
}

void NotePartsList::setIsToggleEnabled(bool enabled) {
  if (enabled == isToggleEnabled_) return;
  isToggleEnabled_ = enabled;
  // Read before the state is told, because turning disabled closes the field and drops its text;
  // afterwards there would be nothing left to compare.
  const bool wasWriting = state_.writingPartId().has_value() || !state_.written().isEmpty();
  state_.toggleEnabledChanged(enabled);
  refresh();
  Q_EMIT inputsChanged();
  if (wasWriting && !enabled) Q_EMIT writtenChanged();
}

void NotePartsList::setIsInPlace(bool inPlace) {
  if (inPlace == isInPlace_) return;
  isInPlace_ = inPlace;
  refresh();
  Q_EMIT inputsChanged();
}

void NotePartsList::setActions(NotePartActions* actions) {
  if (actions == actions_) return;
  // Without this a replaced actions object would keep refreshing the list.
  disconnect(actionsWatch_);
  actions_ = actions;
  if (actions) actionsWatch_ = connect(actions, &NotePartActions::actionsChanged, this, &NotePartsList::refresh);
  refresh();
  Q_EMIT inputsChanged();
}

// The mode depends on which callbacks exist, not on isToggleEnabled: a disabled list with a toggle
// still has toggle rows and a done list.
NotePartsListMode NotePartsList::mode() const {
  return {.hasToggle = actions_ && actions_->onToggle() != nullptr,
          .hasAnswer = actions_ && actions_->onAnswer() != nullptr,
          .isInPlace = isInPlace_};
}

// The pointer goes into parts_ and is good only until the next setParts. With duplicate ids the
// first row wins.
const NotePartRow* NotePartsList::partOf(const QString& partId) const {
  const std::string id = partId.toStdString();
  const auto found = std::find_if(parts_.begin(), parts_.end(), [&](const NotePartRow& part) { return part.id == id; });
  return found == parts_.end() ? nullptr : &*found;
}

// The signal comes last because its readers depend on what was set before it: doneHeader takes its
// number from the done model, hasDone from the flag.
void NotePartsList::refresh() {
  const NotePartsListMode current = mode();
  const std::vector<NotePartRow> done = notePartsDone(parts_, current);
  shown_->apply(notePartLines(notePartsShown(parts_, current), current, isToggleEnabled_, state_));
  done_->apply(notePartLines(done, current, isToggleEnabled_, state_));
  hasDone_ = !done.empty();
  Q_EMIT stateChanged();
}

QString NotePartsList::doneHeader() const {
  return notePartsDoneHeader(static_cast<long long>(done_->count()));
}

QString NotePartsList::doneDescription() const {
  const bool open = state_.showsDone();
  return QString::fromStdString(joined(localizedText(open ? "Open" : "Closed"),
                                       localizedText(open ? "Hides the done parts" : "Shows the done parts")));
}

QString NotePartsList::moreText() const {
  if (moreOpen_ < 1) return {};
  return platform::localizedPlural("%d more", moreOpen_, {.one = QStringLiteral("%lld more"), .other = QStringLiteral("%lld more")});
}

// Rows that can be ticked sit without a gap; this also holds while the toggle is disabled.
double NotePartsList::spacing() const { return mode().hasToggle ? 0 : 8; }

void NotePartsList::toggleShowsDone() {
  state_.toggleShowsDone();
  Q_EMIT stateChanged();
}

// The list does not flip isDone itself; the row changes when the caller hands in new parts.
void NotePartsList::toggle(const QString& partId) {
  if (!isToggleEnabled_ || !actions_) return;
  const NotePartRow* part = partOf(partId);
  const NotePartToggle onToggle = actions_->onToggle();
  if (!part || !onToggle) return;
  // The callback may set new parts on this list, which replaces parts_ and would leave the pointer
  // dangling, so it gets a copy.
  const NotePartRow copy = *part;
  onToggle(copy);
}

// The part is copied for the same reason as in toggle. The refresh afterwards shows a taken answer
// at once, before it comes back stored on the part.
void NotePartsList::sendAnswer(const QString& partId, const QString& text) {
  const NotePartRow* part = partOf(partId);
  if (!part || !actions_) return;
  const NotePartRow copy = *part;
  state_.sendAnswer(text, copy, actions_->onAnswer());
  refresh();
}

// No callback runs here, so the part needs no copy. The field opens empty, hence writtenChanged
// next to the refresh.
void NotePartsList::startWriting(const QString& partId) {
  const NotePartRow* part = partOf(partId);
  if (!part) return;
  state_.startWriting(*part);
  refresh();
  Q_EMIT writtenChanged();
}

void NotePartsList::setWritten(const QString& text) {
  // Stops a field bound both ways from signalling its own text back. No refresh is needed, since
  // the lines do not carry the written text.
  if (text == state_.written()) return;
  state_.setWritten(text);
  Q_EMIT writtenChanged();
}

// The state decides whether the text is sent and whether the field closes, so both the rows and
// the written text are announced as possibly changed.
void NotePartsList::submitWrittenAnswer(const QString& partId) {
  const NotePartRow* part = partOf(partId);
  if (!part || !actions_) return;
  const NotePartRow copy = *part;
  state_.submitWrittenAnswer(copy, isToggleEnabled_, actions_->onAnswer());
  refresh();
  Q_EMIT writtenChanged();
}

}  // namespace vorla::app
