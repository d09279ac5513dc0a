#include "app/composer/composer_mention_text.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "app/designkit/app_theme.hpp"
#include "app/resources/app_assets.hpp"
#include "platform/qt/fonts.hpp"

namespace vorla::app {

namespace {

constexpr double kComposerPoints = 18;
// The inline image's cache key, beside its name, so signatures never parse the name.
constexpr int kMentionImageKeyProperty = kMentionProperty + 1;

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
std::unordered_map<qint64, QImage>& registry() {
  static auto* images = new std::unordered_map<qint64, QImage>();
  return *images;
}
}  // namespace

void registerMentionLogo(const QImage& image) {
  std::lock_guard lock(registryMutex);
  registry().emplace(image.cacheKey(), image);
}

QImage registeredMentionLogo(qint64 key) {
  std::lock_guard lock(registryMutex);
  const auto found = registry().find(key);
  return found == registry().end() ? QImage() : found->second;
}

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

bool mentionRangeFits(const model::DraftToolMention& mention, qsizetype textLength) {
  const qsizetype length = static_cast<qsizetype>(mention.end) - mention.start;
  return mention.start >= 0 && length > 1 && mention.start + length <= textLength;
}

namespace {

// Whether the mention gets its logo: it fits, its first character is "@" (a stale range never
// turns a user's character into "@" on the way back) and its image is there.
const QImage* logoFor(const QString& text, const model::DraftToolMention& mention, const MentionImages& images) {
  if (!mentionRangeFits(mention, text.size()) || text.at(mention.start) != QLatin1Char('@')) return nullptr;
  const auto found = images.find(mention.capability.id);
  if (found == images.end() || found->second.isNull()) return nullptr;
  return &found->second;
}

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
  image.setWidth(points + 4);
  image.setHeight(points);
  // Qt's text layout has no baseline offset for an inline image: centred on the line, a logo
  // as tall as the font sits on the capitals as the offset would place it.
  image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  return image;
}

void composerAttributedText(QTextDocument& document, const QString& text,
                            const std::vector<model::DraftToolMention>& mentions, const MentionImages& images,
                            platform::ColorScheme scheme, double scale) {
  const QTextCharFormat typing = composerTypingAttributes(scale, scheme);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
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
    if (logo == nullptr) continue;
    QTextImageFormat image = mentionLogoFormat(document, *logo, scale);
    image.setProperty(kMentionProperty, QString::fromStdString(mention.capability.id));
    image.setProperty(kMentionImageKeyProperty, logo->cacheKey());
    cursor.setPosition(mention.start);
    cursor.setPosition(mention.start + 1, QTextCursor::KeepAnchor);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), image);
  }
  cursor.endEditBlock();
}

namespace {

// Calls `visit(position, format)` for every one-character fragment carrying the mention property.
template <class F>
void forEachMentionRun(const QTextDocument& document, F visit) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || !fragment.charFormat().hasProperty(kMentionProperty)) continue;
      // Adjacent characters of one format share a fragment: each of them is a run of its own.
      for (int i = 0; i < fragment.length(); ++i) visit(fragment.position() + i, fragment.charFormat());
    }
  }
}

}  // namespace

QString plainText(const QTextDocument& document) {
  QString text = document.toRawText();
  for (auto& c : text) {
    if (c == QChar::ParagraphSeparator) c = QLatin1Char('\n');
  }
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

QStringList mentionSignatures(const QTextDocument& document) {
  QStringList signatures;
  forEachMentionRun(document, [&](int position, const QTextCharFormat& format) {
    const QVariant id = format.property(kMentionProperty);
    if (id.typeId() != QMetaType::QString) return;
    const QString identity =
        format.hasProperty(kMentionImageKeyProperty) ? QString::number(format.property(kMentionImageKeyProperty).toLongLong()) : QString();
    signatures << QString::number(position) + QLatin1Char(':') + id.toString() + QLatin1Char(':') + identity;
  });
  return signatures;
}

QStringList mentionSignatures(const QString& text, const std::vector<model::DraftToolMention>& mentions,
                              const MentionImages& images) {
  QStringList signatures;
  std::vector<std::pair<int, QString>> runs;
  for (const auto& mention : mentions) {
    const QImage* logo = logoFor(text, mention, images);
    if (logo == nullptr) continue;
    // A later mention over the same "@" replaces the earlier character.
    std::erase_if(runs, [&](const auto& run) { return run.first == mention.start; });
    runs.emplace_back(mention.start, QString::number(mention.start) + QLatin1Char(':') +
                                         QString::fromStdString(mention.capability.id) + QLatin1Char(':') +
                                         QString::number(logo->cacheKey()));
  }
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& run : runs) signatures << std::move(run.second);
  return signatures;
}

bool composerTextMatches(const QTextDocument& a, const QTextDocument& b) {
  return plainText(a) == plainText(b) && mentionSignatures(a) == mentionSignatures(b);
}

}  // namespace vorla::app
