/*
 * Bridges QML and the C++ rules for stickies, the arrow-key grid, suggestions and proposals. A
 * typical call turns a QML map into a typed row or card, asks one free function for the answer,
 * and hands that back as a string, number, colour, map or list. The rules themselves live in those
 * free functions; what is decided here is conversion: clamping JavaScript numbers, naming enum
 * values, and choosing between an empty string and null for "none". The methods are const or
 * static and keep no state between calls, so they can be called in any order and every call
 * converts its arguments afresh.
 */
#include "app/notes/note_stickies_qml.hpp"

#include <QJSValue>
#include <QTextDocumentFragment>

#include "app/notes/note_qml_values.hpp"
#include "app/notes/note_row_qml.hpp"
#include "app/notes/note_sticky_rules.hpp"
#include "app/notes/waiting_rules.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app {
namespace {

// An array made in JavaScript can arrive wrapped in a QJSValue, so the wrapper is turned into a
// plain variant first. A value that cannot be read as a list gives an empty one, and the caller's
// loop then does nothing.
QVariantList noteListOf(const QVariant& value) {
  const QVariant plain =
      value.userType() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
  return plain.toList();
}

// Compares numbers instead of casting the int to the enum, so an unexpected value from QML becomes
// Light and never an invalid enumerator.
platform::ColorScheme schemeOf(int scheme) {
  return scheme == static_cast<int>(platform::ColorScheme::Dark) ? platform::ColorScheme::Dark
                                                                  : platform::ColorScheme::Light;
}

// FORWARD leaves the switch and shares the final return, which gives every path a value. With no
// default case, compilers that check switches can point out a newly added edge.
QString edgeName(StickyGridExit::Edge edge) {
  switch (edge) {
    case StickyGridExit::Edge::UP: return QStringLiteral("up");
    case StickyGridExit::Edge::DOWN: return QStringLiteral("down");
    case StickyGridExit::Edge::BACK: return QStringLiteral("back");
    case StickyGridExit::Edge::FORWARD: break;
  }
  return QStringLiteral("forward");
}

}  // namespace

QVariantList NoteStickies::stickyCorners() {
  return {kStickyCorners.topLeft, kStickyCorners.topRight, kStickyCorners.bottomRight, kStickyCorners.bottomLeft};
}

// QPen multiplies these by its width, hence the division: about 3.33 and 2.67 widths. On a pen 3
// wide the same list would draw 10 on and 8 off.
QVariantList NoteStickies::waitingDashes() { return {5.0 / 1.5, 4.0 / 1.5}; }

bool NoteStickies::isAccessibilitySize(double scale) const { return isAccessibilityTextSize(scale); }

QString NoteStickies::middle(const QVariant& note) const {
  switch (stickyMiddle(noteRowOf(note))) {
    case StickyMiddle::UPDATE_CHIP: return QStringLiteral("chip");
    case StickyMiddle::PARTS: return QStringLiteral("parts");
    case StickyMiddle::DETAIL: return QStringLiteral("detail");
    case StickyMiddle::NOTHING: break;
  }
  return {};
}

int NoteStickies::textLineLimit(double scale) const { return stickyTextLineLimit(scale); }

// A negative count is raised to 0 before the cast. Unsigned, -1 would wrap to a huge number, count
// as two or more parts and cut the limit to one line.
int NoteStickies::partLineLimit(int partCount, int lineLimit) const {
  return stickyPartLineLimit(static_cast<std::size_t>(std::max(partCount, 0)), lineLimit);
}

// The clamp comes before the cast because converting a double of -1 or less to an unsigned type is
// undefined. Fractions are cut off: 2.7 reads as 2, and 0.9 as 0, which gives no text.
QString NoteStickies::moreText(double moreOpenParts) const {
  return stickyMoreText(static_cast<std::size_t>(std::max(moreOpenParts, 0.0)));
}

QString NoteStickies::whenText(const QVariant& note) const {
  return stickyWhenText(noteRowOf(note).face).value_or(QString());
}

QString NoteStickies::whenIcon(bool isEvent) const { return stickyWhenIcon(isEvent); }

QString NoteStickies::audienceIcon(bool isFamily) const { return stickyAudienceIcon(isFamily); }

QString NoteStickies::accessibilityText(const QVariant& note) const {
  return noteStickyAccessibilityText(noteRowOf(note));
}

// Paper and accent come from the same resolved colour, so an unknown name makes both purple. The
// opacity is a separate entry for the drawing side to apply; it is not mixed into the paper
// colour.
QVariantMap NoteStickies::paper(const QString& colorName, bool isSuggested, int scheme) const {
  const note::NoteCoverColor color = noteCoverColorNamed(colorName.toStdString());
  const StickyPaperLook look = stickyPaperLook(color, isSuggested);
  return {{QStringLiteral("paper"), look.paper.in(schemeOf(scheme))},
          {QStringLiteral("paperOpacity"), look.paperOpacity},
          {QStringLiteral("hasShadow"), look.hasShadow},
          {QStringLiteral("hasDashedOutline"), look.hasDashedOutline},
          {QStringLiteral("accent"), DesignColors::noteAccent(color).in(schemeOf(scheme))}};
}

QColor NoteStickies::paperColor(const QString& colorName, int scheme) const {
  return DesignColors::notePaper(noteCoverColorNamed(colorName.toStdString())).in(schemeOf(scheme));
}

QColor NoteStickies::accent(const QString& colorName, int scheme) const {
  return DesignColors::noteAccent(noteCoverColorNamed(colorName.toStdString())).in(schemeOf(scheme));
}

int NoteStickies::columnCount(double width, double scale) const {
  return stickyColumnCount(width, isAccessibilityTextSize(scale));
}

QVariantMap NoteStickies::arrow(const QVariant& notes, const QString& noteId, int key, int columns,
                                bool rightToLeft) const {
  // The starting value is never used as an answer: each arrow case sets it again, and any other
  // key returns from the default case.
  StickyArrowKey arrowKey = StickyArrowKey::LEFT;
  switch (key) {
    case Qt::Key_Left: arrowKey = StickyArrowKey::LEFT; break;
    case Qt::Key_Right: arrowKey = StickyArrowKey::RIGHT; break;
    case Qt::Key_Up: arrowKey = StickyArrowKey::UP; break;
    case Qt::Key_Down: arrowKey = StickyArrowKey::DOWN; break;
    default:
      // Carries the same three entries as the normal result, so QML can read each without testing
      // for it. Returning here also spares converting the whole note list for a key that does
      // nothing.
      return {{QStringLiteral("handled"), false}, {QStringLiteral("focus"), QString()},
              {QStringLiteral("exit"), QVariant::fromValue(nullptr)}};
  }
  std::vector<std::string> ids;
  // The ids must keep the list's order, since stickyArrow works out rows and columns from their
  // positions.
  for (const QVariant& note : noteListOf(notes)) ids.push_back(noteRowOf(note).id());
  const StickyArrowResult result = stickyArrow(ids, noteId.toStdString(), arrowKey, columns, rightToLeft);
  // A variant holding nullptr reaches QML as null, whereas a default-constructed QVariant would
  // arrive as undefined.
  QVariant exit = QVariant::fromValue(nullptr);
  if (result.exit) {
    exit = QVariantMap{{QStringLiteral("edge"), edgeName(result.exit->edge)},
                       {QStringLiteral("column"), result.exit->column}};
  }
  return {{QStringLiteral("handled"), result.handled},
          {QStringLiteral("focus"), QString::fromStdString(result.focus.value_or(""))},
          {QStringLiteral("exit"), exit}};
}

// Both arguments become typed values for the filter, and the rows left over go back through toQml.
QVariantList NoteStickies::unplacedParts(const QVariant& body, const QVariant& parts) const {
  return platform::toQml(unplacedPartRows(noteBodyModelOf(body), notePartRowsOf(parts))).toList();
}

QString NoteStickies::countText(double count) const { return waitingCountText(static_cast<long long>(count)); }

QString NoteStickies::pillAccessibleName(double count) const {
  return waitingPillAccessibleName(static_cast<long long>(count));
}

QString NoteStickies::sourceRichText(const QVariant& note, const QColor& accent) const {
  return suggestionSourceRichText(noteRowOf(note), accent);
}

// Built from the rich text so that both forms keep the same wording. The colour is arbitrary,
// because converting to plain text drops the markup.
QString NoteStickies::sourceText(const QVariant& note) const {
  return QTextDocumentFragment::fromHtml(suggestionSourceRichText(noteRowOf(note), Qt::black)).toPlainText();
}

bool NoteStickies::isReadOnly(const QVariant& note) const { return suggestionIsReadOnly(noteRowOf(note)); }

QString NoteStickies::change(const QVariant& note, bool showsNote) const {
  switch (suggestionChange(noteRowOf(note), showsNote)) {
    case SuggestionChange::PREVIEW: return QStringLiteral("preview");
    case SuggestionChange::QUOTED: return QStringLiteral("quoted");
    case SuggestionChange::LINE: return QStringLiteral("line");
    case SuggestionChange::NOTHING: break;
  }
  return {};
}

QString NoteStickies::changeRichText(const QVariant& note) const { return suggestionChangeRichText(noteRowOf(note)); }

QString NoteStickies::quotedChange(const QVariant& note) const { return suggestionQuotedChange(noteRowOf(note)); }

// Null keeps "no label" apart from a label that is an empty string.
QVariant NoteStickies::spokenLabel(const QVariant& note, bool showsNote) const {
  const std::optional<QString> label = suggestionSpokenLabel(noteRowOf(note), showsNote);
  return label ? QVariant(*label) : QVariant::fromValue(nullptr);
}

QString NoteStickies::acceptTitle(const QVariant& note) const { return suggestionAcceptTitle(noteRowOf(note)); }

QString NoteStickies::acceptIcon(const QVariant& note) const { return suggestionAcceptIcon(noteRowOf(note)); }

// Empty entries go before the join, or they would leave stray separators: "A", "", "B" gives "A,
// B", not "A, , B".
QString NoteStickies::combinedText(const QStringList& lines) const {
  QStringList shown = lines;
  shown.removeIf([](const QString& line) { return line.isEmpty(); });
  return shown.join(QStringLiteral(", "));
}

QString NoteStickies::proposalSource(const QVariant& card) const { return proposalSourceLine(proposalCardOf(card)); }

QString NoteStickies::proposalStatusLine(const QVariant& card) const {
  // The app:: prefix is needed: inside this class the bare name finds the method itself and hides
  // the free function.
  return app::proposalStatusLine(proposalCardOf(card));
}

bool NoteStickies::proposalShowsArguments(const QVariant& card) const {
  return app::proposalShowsArguments(proposalCardOf(card));
}

QString NoteStickies::chatTitle(const QVariant& chat) const { return waitingChatTitle(chatListItemOf(chat)); }

QString NoteStickies::proposalErrorTitle(const QVariant& error) const {
  // Anything other than "approve", a null or unreadable value included, takes the dismiss title.
  const bool approve = error.toString().compare(QStringLiteral("approve"), Qt::CaseInsensitive) == 0;
  return app::proposalErrorTitle(approve ? sharedviewmodel::ProposalDecisionError::APPROVE
                                         : sharedviewmodel::ProposalDecisionError::DISMISS);
}

}  // namespace vorla::app
