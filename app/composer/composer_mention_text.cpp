/*
 * Turns a draft and its tool mentions into a styled QTextDocument, where the "@" of a mention
 * gives way to an inline logo, and turns such a document back into plain text. The logo character
 * carries the capability id and the image's cache key as format properties. Signatures made of
 * position, id and key can be read from a document or predicted from the text and its mentions, so
 * the two sides can be compared. ComposerDocumentMirror follows the document edit by edit: `reset`
 * reads it whole, `apply` patches text and runs, and `hasSignatures` checks them against a
 * MentionLogoPlan.
 */
#include "app/composer/composer_mention_text.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "app/designkit/app_theme.hpp"
#include "app/resources/app_assets.hpp"
#include "platform/qt/fonts.hpp"

namespace vorla::app {

namespace {

// The font size at scale 1. The logo's size, its baseline offset and the appearance key are
// derived from it as well.
constexpr double kComposerPoints = 18;
// The inline image's cache key, beside its name, so signatures never parse the name.
constexpr int kMentionImageKeyProperty = kMentionProperty + 1;

// Looks the family up only after registering it. Without it the system font stands in, and of the
// faces only "Figtree-Bold" changes its weight.
QFont figtreeOrSystem(const char* face, double points) {
  ensureFigtreeFontsRegistered();
  if (QFontDatabase::families().contains(QString::fromUtf8(kFigtreeFamily.data(), kFigtreeFamily.size()))) {
    return figtreeFont(face, points);
  }
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (std::string_view(face) == "Figtree-Bold") font.setWeight(QFont::Bold);
  platform::setDesignSize(font, points);
  return font;
}

QColor accentIn(platform::ColorScheme scheme) { return AppAssets::shared().color("accent").in(scheme); }

}  // namespace

namespace {
std::mutex registryMutex;
// Callers hold registryMutex. The map is allocated once and never destroyed, so a lookup during
// process exit still finds it alive.
std::unordered_map<qint64, QImage>& registry() {
  static auto* images = new std::unordered_map<qint64, QImage>();
  return *images;
}
}  // namespace

// `emplace` leaves an entry already stored under the same key as it is, so registering a logo
// again for each rebuilt document costs a lookup. Entries stay for the life of the process.
void registerMentionLogo(const QImage& image) {
  std::lock_guard lock(registryMutex);
  registry().emplace(image.cacheKey(), image);
}

// A null image for an unknown key. The image is returned by value, so it is used after the lock is
// released.
QImage registeredMentionLogo(qint64 key) {
  std::lock_guard lock(registryMutex);
  const auto found = registry().find(key);
  return found == registry().end() ? QImage() : found->second;
}

// Fifteen significant digits hide binary rounding noise, and a whole number keeps a decimal part:
// 18 gives "18.0", 1.25 stays "1.25". Text with an exponent is left as it is.
QString decimalText(double value) {
  QString text = QString::number(value, 'g', 15);
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

QFont composerFont(double scale) { return figtreeOrSystem("Figtree-Regular", kComposerPoints * scale); }

QFont composerBoldFont(double scale) { return figtreeOrSystem("Figtree-Bold", kComposerPoints * scale); }

double composerLineHeight(double scale) {
  const QFontMetricsF metrics(composerFont(scale));
  return metrics.ascent() + metrics.descent() + metrics.leading();
}

// Half the difference between the capitals' height and the logo's, which centres the logo on the
// capitals. With capitals of 12.6 at scale 1: (12.6 − 18) × 0.5 = −2.7, so the logo reaches below
// the baseline.
double mentionLogoBaselineOffset(double scale) {
  const QFontMetricsF bold(composerBoldFont(scale));
  return (bold.capHeight() - kComposerPoints * scale) * 0.5;
}

QTextCharFormat composerTypingAttributes(double scale, platform::ColorScheme scheme) {
  QTextCharFormat format;
  format.setFont(composerFont(scale));
  format.setForeground(AppAssets::shared().color("primaryTextColor").in(scheme));
  return format;
}

QString composerAppearanceKey(platform::ColorScheme scheme, double scale) {
  const QString name = scheme == platform::ColorScheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
  return name + QLatin1Char(':') + decimalText(scale) + QLatin1Char(':') + decimalText(kComposerPoints * scale);
}

namespace {
// `end` is exclusive, and the range needs at least one character after the "@": in "hello @we" (9
// characters) 6 to 9 fits, 6 to 7 does not. A range that fits has its start inside the text, so
// callers may read the character there once this holds.
bool rangeFits(qsizetype start, qsizetype end, qsizetype textLength) {
  return start >= 0 && end - start > 1 && end <= textLength;
}
}  // namespace

bool mentionRangeFits(const model::DraftToolMention& mention, qsizetype textLength) {
  return rangeFits(mention.start, mention.end, textLength);
}

namespace {

// Whether the mention gets its logo: it fits, its first character is "@" (a stale range never
// turns a user's character into "@" on the way back) and its image is there.
const QImage* logoFor(const QString& text, const model::DraftToolMention& mention, const MentionImages& images) {
  if (!mentionRangeFits(mention, text.size()) || text.at(mention.start) != QLatin1Char('@')) return nullptr;
  const auto found = images.find(mention.capability.id);
  if (found == images.end() || found->second.isNull()) return nullptr;
  // Points into `images`, so it is good only while that map is left unchanged.
  return &found->second;
}

// The cache key is part of the name, so a replaced logo gets a new name and is never served from
// the document's older resource.
QString imageName(const QImage& image) {
  return QStringLiteral("image://mentionlogo/") + QString::number(image.cacheKey());
}

}  // namespace

QTextImageFormat mentionLogoFormat(QTextDocument& document, const QImage& logo, double scale) {
  const double points = kComposerPoints * scale;
  const QString name = imageName(logo);
  registerMentionLogo(logo);
  if (!document.resource(QTextDocument::ImageResource, QUrl(name)).isValid()) {
    document.addResource(QTextDocument::ImageResource, QUrl(name), logo);
  }
  QTextImageFormat image;
  image.setName(name);
  // The 4 extra points do not scale: 22 by 18 at scale 1, 40 by 36 at scale 2.
  image.setWidth(points + 4);
  image.setHeight(points);
  // Qt's text layout has no baseline offset for an inline image: centred on the line, a logo
  // as tall as the font sits on the capitals as the offset would place it.
  image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  return image;
}

// Replaces the whole content inside one edit block, so it is one undo step. A "\n" in the text
// becomes a block separator, which also takes one position, so mention offsets serve directly as
// cursor positions.
void composerAttributedText(QTextDocument& document, const QString& text,
                            const std::vector<model::DraftToolMention>& mentions, const MentionImages& images,
                            platform::ColorScheme scheme, double scale) {
  const QTextCharFormat typing = composerTypingAttributes(scale, scheme);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  // An empty draft has no characters to carry a format; the block's own format is what typing then
  // starts from.
  cursor.setBlockCharFormat(typing);
  cursor.insertText(text, typing);

  QTextCharFormat bold;
  bold.setFont(composerBoldFont(scale));
  bold.setForeground(accentIn(scheme));
  for (const auto& mention : mentions) {
    // A stale range (the draft changed under it) no longer starts at "@": left undecorated.
    if (!mentionRangeFits(mention, text.size()) || text.at(mention.start) != QLatin1Char('@')) continue;
    cursor.setPosition(mention.start);
    cursor.setPosition(mention.end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(bold);
    const QImage* logo = logoFor(text, mention, images);
    // Without an image the "@" stays as bold text and carries no mention property, so it yields no
    // signature.
    if (logo == nullptr) continue;
    QTextImageFormat image = mentionLogoFormat(document, *logo, scale);
    image.setProperty(kMentionProperty, QString::fromStdString(mention.capability.id));
    image.setProperty(kMentionImageKeyProperty, logo->cacheKey());
    cursor.setPosition(mention.start);
    cursor.setPosition(mention.start + 1, QTextCursor::KeepAnchor);
    // One character replaces one character, so the ranges of the remaining mentions still point at
    // the right places.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), image);
  }
  cursor.endEditBlock();
}

namespace {

// Calls `visit(position, format)` for every one-character fragment carrying the mention property.
template <class F>
void forEachMentionRun(const QTextDocument& document, F visit) {
  // Blocks and fragments are walked in document order, so positions arrive ascending. The
  // neighbour checks in `plainText` and the binary search over the mirror's runs rely on that.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || !fragment.charFormat().hasProperty(kMentionProperty)) continue;
      // Adjacent characters of one format share a fragment: each of them is a run of its own.
      for (int i = 0; i < fragment.length(); ++i) visit(fragment.position() + i, fragment.charFormat());
    }
  }
}

// Raw document text separates blocks with U+2029. The exchange is one for one, so positions in the
// result equal document positions.
QString withLineBreaks(QString text) {
  for (auto& c : text) {
    if (c == QChar::ParagraphSeparator) c = QLatin1Char('\n');
  }
  return text;
}

}  // namespace

// The way back from `composerAttributedText`: a logo at position 6 before "we" reads as "hello
// @we" again. Two adjacent logos with the same id both keep their object replacement character.
QString plainText(const QTextDocument& document) {
  QString text = withLineBreaks(document.toRawText());
  std::vector<std::pair<int, QVariant>> runs;
  forEachMentionRun(document, [&](int position, const QTextCharFormat& format) {
    runs.emplace_back(position, format.property(kMentionProperty));
  });
  // Only a run of exactly one character stands for a mention's "@": a neighbour with the same
  // value would make the run longer.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& [position, value] = runs[i];
    const bool joinsBefore = i > 0 && runs[i - 1].first == position - 1 && runs[i - 1].second == value;
    const bool joinsAfter = i + 1 < runs.size() && runs[i + 1].first == position + 1 && runs[i + 1].second == value;
    if (!joinsBefore && !joinsAfter && position < text.size()) text[position] = QLatin1Char('@');
  }
  return text;
}

// For example "6:search:42", or "6:search:" when the run has no image key.
QString MentionSignature::text() const {
  return QString::number(position) + QLatin1Char(':') + id + QLatin1Char(':') +
         (imageKey ? QString::number(*imageKey) : QString());
}

namespace {

std::optional<qint64> imageKeyOf(const QTextFormat& format) {
  if (!format.hasProperty(kMentionImageKeyProperty)) return std::nullopt;
  return format.property(kMentionImageKeyProperty).toLongLong();
}

QStringList textsOf(const std::vector<MentionSignature>& signatures) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(signatures.size()));
  for (const auto& signature : signatures) texts << signature.text();
  return texts;
}

}  // namespace

std::vector<MentionSignature> mentionSignatureList(const QTextDocument& document) {
  std::vector<MentionSignature> signatures;
  forEachMentionRun(document, [&](int position, const QTextCharFormat& format) {
    const QVariant id = format.property(kMentionProperty);
    // A mention property that is not a string gives no signature, although `plainText` still
    // spells such a run as "@".
    if (id.typeId() == QMetaType::QString) signatures.push_back({position, id.toString(), imageKeyOf(format)});
  });
  return signatures;
}

QStringList mentionSignatures(const QTextDocument& document) { return textsOf(mentionSignatureList(document)); }

MentionLogoPlan::MentionLogoPlan(const std::vector<model::DraftToolMention>& mentions, const MentionImages& images) {
  for (const auto& mention : mentions) {
    const auto found = images.find(mention.capability.id);
    if (found == images.end() || found->second.isNull()) continue;
    candidates_.push_back({mention.start, mention.end,
                           {mention.start, QString::fromStdString(mention.capability.id), found->second.cacheKey()}});
  }
  // Sorted by start because signatures read from a document come in position order; the stable
  // sort keeps mentions with equal starts in their given order.
  std::stable_sort(candidates_.begin(), candidates_.end(),
                   [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
  // The furthest end of the candidates: an edit at or past it cannot change which of them fit.
  for (const auto& candidate : candidates_) end_ = std::max(end_, candidate.end);
  static std::atomic<std::uint64_t> plans{0};
  // Unique among the plans constructed in this process, so a kept answer can be tied to its plan
  // by number. A plan rebuilt from equal mentions gets a new number.
  serial_ = ++plans;
}

bool MentionLogoPlan::fitsIn(const Candidate& candidate, const QString& text) {
  // The same test `composerAttributedText` applies before it places a logo; the two must stay
  // alike, or predicted signatures would differ from those of the document built.
  return rangeFits(candidate.start, candidate.end, text.size()) && text.at(candidate.start) == QLatin1Char('@');
}

std::vector<MentionSignature> MentionLogoPlan::signatures(const QString& text) const {
  std::vector<MentionSignature> signatures;
  forEachSignature(text, [&](const MentionSignature& signature) { signatures.push_back(signature); });
  return signatures;
}

std::vector<MentionSignature> mentionSignatureList(const QString& text, const std::vector<model::DraftToolMention>& mentions,
                                                   const MentionImages& images) {
  return MentionLogoPlan(mentions, images).signatures(text);
}

QStringList mentionSignatures(const QString& text, const std::vector<model::DraftToolMention>& mentions,
                              const MentionImages& images) {
  return textsOf(mentionSignatureList(text, mentions, images));
}

namespace {

// Past this many changed characters, reading the document whole is cheaper than a character at a time.
constexpr int kMirrorScanLimit = 256;

}  // namespace

void ComposerDocumentMirror::reset(const QTextDocument& document) {
  changed(0);
  // The spare is brought up to date by replaying splices, and a text read anew is not a splice of
  // the old one.
  forgetSpare();
  text_ = withLineBreaks(document.toRawText());
  runs_.clear();
  forEachMentionRun(document, [&](int position, const QTextCharFormat& format) {
    runs_.push_back(runOf(position, format));
  });
  // Runs only once the list is complete, since `spell` looks at the neighbours on both sides.
  for (std::size_t i = 0; i < runs_.size(); ++i) spell(document, i);
}

// Compares lengths only. `characterCount` includes the final block separator, so an empty document
// counts 1 against an empty mirror's 0.
bool ComposerDocumentMirror::fits(const QTextDocument& document) const {
  return text_.size() == document.characterCount() - 1;
}

void ComposerDocumentMirror::apply(const QTextDocument& document, int position, int removed, int added) {
  // Counts that do not add up lead to a full read. With 2 characters held, a change at 0 that
  // reports 3 removed (the final separator included) reaches past the text and resets.
  if (position < 0 || removed < 0 || added < 0 || added > kMirrorScanLimit || position + removed > text_.size() ||
      text_.size() - removed + added != document.characterCount() - 1) {
    reset(document);
    return;
  }
  changed(position);
  QTextCursor range(const_cast<QTextDocument*>(&document));
  range.setPosition(position);
  range.setPosition(position + added, QTextCursor::KeepAnchor);
  // Must come before the splice, which would otherwise copy a shared text without keeping a spare.
  makeWritable();
  splice(position, removed, withLineBreaks(range.selectedText()));

  const auto at = [this](int where) {
    return std::lower_bound(runs_.begin(), runs_.end(), where, [](const Run& run, int p) { return run.position < p; });
  };
  const auto first = static_cast<std::size_t>(at(position) - runs_.begin());
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first), at(position + removed));
  // Runs inside the removed range are gone by now, so those left from `first` on lie behind the
  // edit: replacing 2 characters by 5 moves a run from 10 to 13.
  for (std::size_t i = first; i < runs_.size(); ++i) runs_[i].position += added - removed;
  std::vector<Run> fresh;
  // Reads `text_` at the new positions, so it has to follow the splice.
  scan(document, position, position + added, fresh);
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(fresh.begin()),
               std::make_move_iterator(fresh.end()));
  // The new characters and their neighbours may start or end a run of one.
  const std::size_t from = first > 0 ? first - 1 : 0;
  const std::size_t to = std::min(runs_.size(), first + fresh.size() + 1);
  // With `first` 2 and one fresh run this visits indexes 1 to 3. Deleting the character between
  // two logos of one id, for instance, makes them neighbours, and both lose their "@".
  for (std::size_t i = from; i < to; ++i) spell(document, i);
}

void ComposerDocumentMirror::scan(const QTextDocument& document, int from, int to, std::vector<Run>& into) const {
  QTextCursor cursor(const_cast<QTextDocument*>(&document));
  for (int position = from; position < to; ++position) {
    // A block separator carries no mention, and the cursor after it would give the next block's format.
    if (text_.at(position) == QLatin1Char('\n')) continue;
    cursor.setPosition(position + 1);  // the format of the character before the cursor
    const QTextCharFormat format = cursor.charFormat();
    if (format.hasProperty(kMentionProperty)) into.push_back(runOf(position, format));
  }
}

// Works in both directions: a run that stands alone shows "@", and one that has gained an equal
// neighbour gets the document's own character back, since the mirror may still hold the earlier
// "@".
void ComposerDocumentMirror::spell(const QTextDocument& document, std::size_t index) {
  const Run& run = runs_[index];
  if (run.position >= text_.size()) return;
  const auto joins = [&](std::size_t other, int position) {
    return other < runs_.size() && runs_[other].position == position && runs_[other].value == run.value;
  };
  const bool single = !(index > 0 && joins(index - 1, run.position - 1)) && !joins(index + 1, run.position + 1);
  const QChar shown = single ? QChar(QLatin1Char('@')) : document.characterAt(run.position);
  if (text_.at(run.position) == shown) return;
  splice(run.position, 1, QString(shown));
  changed(run.position);
}

void ComposerDocumentMirror::forgetSpare() {
  spare_ = QString();
  lag_.clear();
  lagLength_ = 0;
}

// Avoids copying the whole draft when a reader still holds the last text. If the spare is free
// again, it catches up and changes places with `text_`, and the held text becomes the new spare.
void ComposerDocumentMirror::makeWritable() {
  if (text_.isDetached()) return;  // nobody else holds it: written in place
  if (!spare_.isNull() && spare_.isDetached()) {
    // Each position refers to the text as the steps before it left it, so the order of replay
    // matters.
    for (const Splice& step : lag_) spare_.replace(step.position, step.removed, step.inserted);
    lag_.clear();
    lagLength_ = 0;
    std::swap(text_, spare_);
    return;
  }
  // The first write copies the text; what others hold becomes the spare.
  forgetSpare();
  spare_ = text_;
}

void ComposerDocumentMirror::splice(qsizetype position, qsizetype removed, const QString& inserted) {
  text_.replace(position, removed, inserted);
  if (spare_.isNull()) return;
  // A spare that lags far behind (its holder kept it) costs more to bring up than a copy.
  lagLength_ += inserted.size() + 1;
  // Each step counts its characters plus one, so deletions add up too: single typed characters
  // cost 2 each, and the 129th (258) drops the spare.
  if (lagLength_ > kMirrorScanLimit) {
    forgetSpare();
    return;
  }
  lag_.push_back({position, removed, inserted});
}

ComposerDocumentMirror::Run ComposerDocumentMirror::runOf(int position, const QTextCharFormat& format) {
  Run run{position, format.property(kMentionProperty), imageKeyOf(format)};
  run.isText = run.value.typeId() == QMetaType::QString;
  if (run.isText) run.id = run.value.toString();
  return run;
}

std::vector<MentionSignature> ComposerDocumentMirror::signatures() const {
  std::vector<MentionSignature> signatures;
  for (const auto& run : runs_)
    if (run.isText) signatures.push_back({run.position, run.id, run.imageKey});
  return signatures;
}

// Walks both sides in step without building lists. Runs whose value is not a string are skipped,
// and a run left over at the end makes the answer false.
bool ComposerDocumentMirror::hasSignatures(const MentionLogoPlan& plan, const QString& text) const {
  std::size_t next = 0;
  const auto nextRun = [&]() -> const Run* {
    while (next < runs_.size() && !runs_[next].isText) ++next;
    return next < runs_.size() ? &runs_[next++] : nullptr;
  };
  bool same = true;
  plan.forEachSignature(text, [&](const MentionSignature& signature) {
    if (!same) return;
    const Run* run = nextRun();
    same = run != nullptr && run->position == signature.position && run->imageKey == signature.imageKey &&
           run->id == signature.id;
  });
  return same && nextRun() == nullptr;
}

bool ComposerDocumentMirror::hasSignatures(const MentionLogoPlan& plan) {
  const int runsEnd = runs_.empty() ? 0 : runs_.back().position + 1;
  // Nothing before the reach changed and no run starts past it: the plan reads what it read.
  const bool keeps = kept_ && kept_->plan == plan.serial() && changedFrom_ >= kept_->reach && runsEnd <= changedFrom_;
  // With a reach of 9 and the last run at 6, typing at 12 keeps the answer. Typing at 3 computes
  // it again, and so does a logo inserted at 12, because the runs then end at 13.
  if (!keeps) kept_ = KeptAnswer{plan.serial(), std::max(plan.end(), runsEnd), hasSignatures(plan, text_)};
  // Nothing counts as changed from here on: the answer is either fresh or unaffected by the edits
  // so far.
  changedFrom_ = INT_MAX;
  return kept_->matches;
}

// Compares text and logos only; fonts, colours and scale do not count.
bool composerTextMatches(const QTextDocument& a, const QTextDocument& b) {
  return plainText(a) == plainText(b) && mentionSignatures(a) == mentionSignatures(b);
}

}  // namespace vorla::app
