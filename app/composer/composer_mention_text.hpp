#pragma once
// The composer's text with its capability mentions. The draft stays plain text owned by the
// shared core; in the text view a mention's range is drawn in the composer's bold font and the
// "accent" colour, and its "@" is replaced by the capability's logo: one U+FFFC object
// character carrying an inline image and the user property "VorlaMention" (the capability's
// id). Reading the view back turns every such character into "@" again, so what goes upward
// and to the clipboard is always draft text. Offsets are UTF-16 units, as the draft's are; a
// line break of the draft is one block separator of the document, so positions agree.
//
// The composer font is Figtree Regular 18 × the text scale (else the system font of that
// size); every size here is computed afresh from the scale passed in, so a change of the text
// size applies at the next update. Main thread (QTextDocument, fonts).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextImageFormat>

#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/color_scheme.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"

class QTextDocument;

namespace vorla::app {

// Logo images of mentions by capability id, ready for inline use.
using MentionImages = std::map<std::string, QImage>;

// The user property on the object character that stands for a mention's "@".
inline constexpr int kMentionProperty = QTextFormat::UserProperty + 0x564d;  // "VM"
inline constexpr const char* kMentionAttributeName = "VorlaMention";

// A number with a fraction, as the keys print sizes: 18 → "18.0", 23.4 → "23.4".
QString decimalText(double value);

QFont composerFont(double scale);
QFont composerBoldFont(double scale);
// Ascent + descent + leading of the composer font.
double composerLineHeight(double scale);
// (cap height of the bold font − the composer point size) × 0.5: centres a logo as tall as the
// font on the capitals.
double mentionLogoBaselineOffset(double scale);

// The composer font in the primary text colour.
QTextCharFormat composerTypingAttributes(double scale, platform::ColorScheme scheme);

// The scheme, the text size step and the composer point size, joined by colons.
QString composerAppearanceKey(platform::ColorScheme scheme, double scale);

// Makes `image` reachable under its cache key by the text items' image provider, for as long
// as the process runs.
void registerMentionLogo(const QImage& image);
// The image registered under `key`, or null.
QImage registeredMentionLogo(qint64 key);

// An inline logo: "image://mentionlogo/<cache key>" (its resource added to `document`), as wide
// as the composer point size + 4, as tall as the point size, centred on its line.
QTextImageFormat mentionLogoFormat(QTextDocument& document, const QImage& logo, double scale);

// Whether a mention decorates `text`: a range of at least two units inside the text.
bool mentionRangeFits(const model::DraftToolMention& mention, qsizetype textLength);

// Replaces the content of `document` with the draft: the whole text in the typing attributes,
// each fitting mention that starts with "@" bold in "accent" (a range that no longer starts
// with "@" is stale and stays plain), and, where `images` holds the capability's logo, that
// "@" replaced by the logo. One character replaces one, so
// later ranges stay valid. The document's undo stack is left to the caller.
void composerAttributedText(QTextDocument& document, const QString& text,
                            const std::vector<model::DraftToolMention>& mentions, const MentionImages& images,
                            platform::ColorScheme scheme, double scale);

// The document's text with every one-character mention run read as "@" and block separators
// as "\n".
QString plainText(const QTextDocument& document);

// One character of a mention run: its position, the capability id and the inline image's cache
// key (two image objects differ even when they show the same logo), if it has one.
struct MentionSignature {
  int position = 0;
  QString id;
  std::optional<qint64> imageKey;
  bool operator==(const MentionSignature&) const = default;
  // "<position>:<capability id>:<image identity>".
  QString text() const;
};

// For each mention run, in order.
std::vector<MentionSignature> mentionSignatureList(const QTextDocument& document);
QStringList mentionSignatures(const QTextDocument& document);
// The signatures composerAttributedText would give, without building the document.
std::vector<MentionSignature> mentionSignatureList(const QString& text, const std::vector<model::DraftToolMention>& mentions,
                                                   const MentionImages& images);
QStringList mentionSignatures(const QString& text, const std::vector<model::DraftToolMention>& mentions,
                              const MentionImages& images);

// The mentions that would get a logo in some text, each with its signature, ready to be checked
// against a text at the cost of a few comparisons each.
class MentionLogoPlan {
 public:
  MentionLogoPlan() = default;
  MentionLogoPlan(const std::vector<model::DraftToolMention>& mentions, const MentionImages& images);
  // mentionSignatureList(text, mentions, images).
  std::vector<MentionSignature> signatures(const QString& text) const;
  // Where the last of the mentions ends: an edit from there on changes no signature of the plan.
  int end() const { return end_; }
  // The same for every copy of one plan, different for any other plan built (0 for none).
  std::uint64_t serial() const { return serial_; }
  // Calls `visit` with each of those signatures in order, building none.
  template <class F>
  void forEachSignature(const QString& text, F visit) const {
    for (std::size_t i = 0; i < candidates_.size();) {
      // A later mention over the same "@" replaces the earlier character.
      const Candidate* last = nullptr;
      const int start = candidates_[i].start;
      for (; i < candidates_.size() && candidates_[i].start == start; ++i)
        if (fitsIn(candidates_[i], text)) last = &candidates_[i];
      if (last != nullptr) visit(last->signature);
    }
  }

 private:
  struct Candidate {
    int start = 0;
    int end = 0;
    MentionSignature signature;
  };
  static bool fitsIn(const Candidate& candidate, const QString& text);
  std::vector<Candidate> candidates_;  // by start, in the mentions' order among equal starts
  int end_ = 0;
  std::uint64_t serial_ = 0;
};

// What plainText and mentionSignatureList give for a document, kept up to date from its change
// reports (QTextDocument::contentsChange) at the cost of each change rather than of the whole
// text. A report that does not fit what is held (or a document changed behind it) makes it
// read the document whole again.
class ComposerDocumentMirror {
 public:
  // Reads the document whole.
  void reset(const QTextDocument& document);
  // The document changed `removed` characters at `position` into `added` ones.
  void apply(const QTextDocument& document, int position, int removed, int added);
  // plainText(document).
  const QString& text() const { return text_; }
  // mentionSignatureList(document).
  std::vector<MentionSignature> signatures() const;
  // Whether mentionSignatureList(document) == plan.signatures(text), comparing in place.
  bool hasSignatures(const MentionLogoPlan& plan, const QString& text) const;
  // hasSignatures(plan, text()): an answer for the same plan is kept while the document changes
  // only past every mention of the plan and every run held (typing at the end of a long draft).
  bool hasSignatures(const MentionLogoPlan& plan);
  // Whether it still holds as many characters as the document.
  bool fits(const QTextDocument& document) const;

 private:
  struct Run {
    int position = 0;
    QVariant value;
    std::optional<qint64> imageKey;
    bool isText = false;  // the value is a capability id
    QString id;
  };
  static Run runOf(int position, const QTextCharFormat& format);
  void scan(const QTextDocument& document, int from, int to, std::vector<Run>& into) const;
  void spell(const QTextDocument& document, std::size_t index);

  // Where the first character or run changed since the last answer was kept (anything held
  // may have changed: 0).
  void changed(int position) { changedFrom_ = std::min(changedFrom_, position); }
  // Lets the text be written without copying it while others still hold what it was: the spare
  // (what it was a change ago, which others hand back once they take the new text) is brought
  // up to date and written instead.
  void makeWritable();
  void splice(qsizetype position, qsizetype removed, const QString& inserted);
  void forgetSpare();

  QString text_;
  // One replacement of text_, kept to bring the spare up to date.
  struct Splice {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted;
  };
  QString spare_;
  std::vector<Splice> lag_;  // turn spare_ into text_
  qsizetype lagLength_ = 0;  // the characters lag_ puts in
  std::vector<Run> runs_;  // every character with the mention property, by position
  int changedFrom_ = 0;
  struct KeptAnswer {
    std::uint64_t plan = 0;
    int reach = 0;  // past the plan's mentions and the runs it was given for
    bool matches = false;
  };
  std::optional<KeptAnswer> kept_;
};

// Same plain text and same signatures, in order.
bool composerTextMatches(const QTextDocument& a, const QTextDocument& b);

}  // namespace vorla::app
