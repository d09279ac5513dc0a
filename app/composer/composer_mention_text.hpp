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

#include <map>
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

// For each mention run: "<position>:<capability id>:<image identity>", the identity being the
// inline image's cache key (two image objects differ even when they show the same logo).
QStringList mentionSignatures(const QTextDocument& document);
// The signatures composerAttributedText would give, without building the document.
QStringList mentionSignatures(const QString& text, const std::vector<model::DraftToolMention>& mentions,
                              const MentionImages& images);

// Same plain text and same signatures, in order.
bool composerTextMatches(const QTextDocument& a, const QTextDocument& b);

}  // namespace vorla::app
