/*
 * Turns the tool mentions of a text into small pictures and styled text. MentionLogos loads a logo
 * off the main thread or draws a bundled icon, renders it at the text's scale and caches the
 * result. MentionLogoTask asks it for one mention after another and publishes the pictures by
 * capability id. MentionTextContent takes such a map, has the text cut into segments and writes
 * them into a QML text document. The cache has no lock, so requests belong on the main thread,
 * where loaded logos are also finished.
 */
#include "app/composer/mention_logos.hpp"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "app/connectors/connector_logo_store.hpp"
#include "app/resources/app_assets.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/template_icon_provider.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app {

namespace {

// The logo's side in points at text scale 1; cacheKey() and finish() multiply it by the scale.
constexpr double kComposerPoints = 18;
// Transparent room right of the logo, part of the picture itself, so that the text after it does
// not touch it. It does not grow with the scale.
constexpr double kTrailingPoints = 4;
// Pixels per point in the rendered pictures.
constexpr double kRenderScale = 3;

// Draws into a square of `points` at the left of a wider transparent picture. For 18 points the
// picture is (18 + 4) × 3 = 66 pixels wide and 18 × 3 = 54 high.
QImage placed(double points, const std::function<void(QPainter&, const QRectF& square)>& draw) {
  const QSize pixels(static_cast<int>(std::ceil((points + kTrailingPoints) * kRenderScale)),
                     static_cast<int>(std::ceil(points * kRenderScale)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Set before the painter is opened, so that `draw` works in points and not in pixels.
  image.setDevicePixelRatio(kRenderScale);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter, QRectF(0, 0, points, points));
  return image;
}

// The largest centred rectangle with the proportions of `size` inside `square`: 40 × 20 in an
// 18-point square becomes 18 × 9, placed 4.5 points down. An empty size has no proportions to keep
// and gets the whole square.
QRectF fitted(const QSizeF& size, const QRectF& square) {
  if (size.isEmpty()) return square;
  const QSizeF scaled = size.scaled(square.size(), Qt::KeepAspectRatio);
  return QRectF(square.x() + (square.width() - scaled.width()) / 2, square.y() + (square.height() - scaled.height()) / 2,
                scaled.width(), scaled.height());
}

// Guards the slot below, which shared() fills on first use and setShared() replaces.
std::mutex sharedMutex;
std::shared_ptr<MentionLogos>& sharedSlot() {
  static std::shared_ptr<MentionLogos> slot;
  return slot;
}

// Serves pictures to QML by a decimal number as the image id. An id that is not a number gives a
// null image, and the size QML asks for is ignored, as the pictures are already rendered for their
// scale.
class MentionLogoProvider : public QQuickImageProvider {
 public:
  MentionLogoProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize&) override {
    bool ok = false;
    const qint64 key = id.toLongLong(&ok);
    const QImage image = ok ? registeredMentionLogo(key) : QImage();
    if (size != nullptr) *size = image.size();
    return image;
  }
};

}  // namespace

QImage renderMentionLogo(const QImage& logo, double points) {
  return placed(points, [&](QPainter& painter, const QRectF& square) {
    painter.drawImage(fitted(logo.deviceIndependentSize(), square), logo);
  });
}

QImage renderMentionIcon(const QString& svgPath, const QColor& tint, double points) {
  // Rendered at the final pixel size, 54 for 18 points; dividing by kRenderScale below turns it
  // back into points, so the icon is not resampled from a smaller one.
  const int side = static_cast<int>(std::ceil(points * kRenderScale));
  const QImage icon = platform::renderTemplateIcon(svgPath, QSize(side, side), tint);
  if (icon.isNull()) return {};
  return placed(points, [&](QPainter& painter, const QRectF& square) {
    painter.drawImage(fitted(QSizeF(icon.size()) / kRenderScale, square), icon);
  });
}

MentionLogos::MentionLogos(MentionLogoLoader loader, std::optional<std::filesystem::path> iconsDirectory)
    : loader_(std::move(loader)),
      iconsDirectory_(std::move(iconsDirectory)),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::io())) {
  // Each entry is inserted at cost 1, so the limit counts pictures, not bytes.
  cache_.setMaxCost(kCountLimit);
}

// Waits for the scope's loads to end before the members go. A load that has already passed its
// result to the main thread finds the weak pointer expired there and drops it.
MentionLogos::~MentionLogos() {
  scope_.cancel();
  scope_.join();
}

// Made on first use unless setShared() came before; after setShared(nullptr) the next call makes a
// new one. Held by shared_ptr because image() relies on weak_from_this().
std::shared_ptr<MentionLogos> MentionLogos::shared() {
  std::lock_guard lock(sharedMutex);
  auto& slot = sharedSlot();
  if (!slot) {
    slot = std::make_shared<MentionLogos>([](const std::optional<std::string>& url, bool dark) {
      return ConnectorLogoStore::shared().loadImage(url, dark);
    });
  }
  return slot;
}

void MentionLogos::setShared(std::shared_ptr<MentionLogos> logos) {
  std::lock_guard lock(sharedMutex);
  sharedSlot() = std::move(logos);
}

// Built from what the picture depends on: its source, the colour scheme and the size in points (27
// for scale 1.5). Capabilities with the same logo therefore share one entry, whatever their ids.
QString MentionLogos::cacheKey(const model::ToolCapability& capability, bool dark, double scale) {
  const std::string& source = capability.logoUrl ? *capability.logoUrl : capability.iconName;
  return QString::fromStdString(source) + (dark ? QStringLiteral("dark") : QStringLiteral("light")) +
         decimalText(kComposerPoints * scale);
}

// Renders, registers and caches the picture for image(), either at once for an icon or after the
// load for a logo. It touches cache_, so it must not run on the loader's thread.
std::optional<QImage> MentionLogos::finish(const model::ToolCapability& capability, bool dark, double scale,
                                           const std::optional<QImage>& loaded) {
  const double points = kComposerPoints * scale;
  QImage rendered;
  if (loaded && !loaded->isNull()) {
    rendered = renderMentionLogo(*loaded, points);
  } else if (capability.logoUrl) {
    return std::nullopt;  // an app whose logo failed gets no stand-in icon
  } else {
    const auto folder = iconsDirectory_ ? iconsDirectory_ : AppAssets::shared().iconsDirectory();
    if (!folder) return std::nullopt;
    const auto file = *folder / ("ic_" + capability.iconName + ".svg");
    // The name comes with the capability, so it has to pass as an icon name before the path built
    // from it is opened.
    if (!platform::isTemplateIconName(QString::fromStdString("ic_" + capability.iconName))) return std::nullopt;
    const auto scheme = dark ? platform::ColorScheme::Dark : platform::ColorScheme::Light;
    rendered = renderMentionIcon(QString::fromStdString(file.string()), AppAssets::shared().color("accent").in(scheme),
                                 points);
  }
  // Failures are not cached, so the next request tries again.
  if (rendered.isNull()) return std::nullopt;
  registerMentionLogo(rendered);
  // QCache owns the new QImage and may delete it at any later insert, so the caller gets
  // `rendered` and not a pointer into the cache. The two share their pixels.
  cache_.insert(cacheKey(capability, dark, scale), new QImage(rendered), 1);
  return rendered;
}

// Calls `done` before returning for a cached picture or an icon, and later on the main thread for
// a logo that has to be loaded. In the later case `done` is not called at all if `context` or this
// object is gone by then, so callers must not count on an answer.
void MentionLogos::image(const model::ToolCapability& capability, bool dark, double scale, QObject* context,
                         MentionLogoDone done) {
  const QString key = cacheKey(capability, dark, scale);
  if (const QImage* cached = cache_.object(key)) {
    done(*cached);
    return;
  }
  if (!capability.logoUrl) {
    done(finish(capability, dark, scale, std::nullopt));
    return;
  }
  std::weak_ptr<MentionLogos> weak = weak_from_this();
  QPointer<QObject> guard(context);
  // The job takes its own copy of the loader and only a weak pointer, so a running load does not
  // keep this object alive.
  scope_.launch([weak, guard, capability, dark, scale, loader = loader_, done = std::move(done)] {
    std::optional<QImage> loaded = loader(capability.logoUrl, dark);
    auto main = platform::Dispatchers::main();
    if (!main) return;
    main->dispatch([weak, guard, capability, dark, scale, loaded = std::move(loaded), done] {
      auto self = weak.lock();
      // Checked on the main thread, just before use, since either may have gone while the logo
      // loaded.
      if (!self || !guard) return;
      platform::runGuarded([&] { done(self->finish(capability, dark, scale, loaded)); });
    });
  });
}

void mentionLogoImage(const model::ToolCapability& capability, bool dark, QObject* context, MentionLogoDone done) {
  MentionLogos::shared()->image(capability, dark, MacTextSize::shared().scale(), context, std::move(done));
}

// Reads the mentions QML passes as maps. An entry without a capability id, a start or an end is
// left out, as it could not be placed in the text.
std::vector<model::DraftToolMention> mentionsFromQml(const QVariant& value) {
  std::vector<model::DraftToolMention> mentions;
  for (const QVariant& item : value.toList()) {
    const QVariantMap map = item.toMap();
    const QVariantMap capability = map.value(QStringLiteral("capability")).toMap();
    if (!capability.contains(QStringLiteral("id")) || !map.contains(QStringLiteral("start")) ||
        !map.contains(QStringLiteral("end"))) {
      continue;
    }
    model::DraftToolMention mention;
    mention.capability.id = capability.value(QStringLiteral("id")).toString().toStdString();
    mention.capability.name = capability.value(QStringLiteral("name")).toString().toStdString();
    mention.capability.detail = capability.value(QStringLiteral("detail")).toString().toStdString();
    if (const QVariant icon = capability.value(QStringLiteral("iconName")); icon.isValid() && !icon.isNull()) {
      mention.capability.iconName = icon.toString().toStdString();
    }
    // A null or undefined logoUrl stays unset, and that is what sends finish() to the bundled icon
    // instead of a load.
    if (const QVariant logo = capability.value(QStringLiteral("logoUrl")); logo.isValid() && !logo.isNull()) {
      mention.capability.logoUrl = logo.toString().toStdString();
    }
    mention.start = map.value(QStringLiteral("start")).toInt();
    mention.end = map.value(QStringLiteral("end")).toInt();
    mentions.push_back(std::move(mention));
  }
  return mentions;
}

QVariantList mentionsToQml(const std::vector<model::DraftToolMention>& mentions) {
  QVariantList list;
  for (const auto& mention : mentions) list << platform::toQml(mention);
  return list;
}

// Keys are capability ids; values that cannot be read as an image are dropped.
MentionImages mentionImagesFromQml(const QVariantMap& map) {
  MentionImages images;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it.value().canConvert<QImage>()) images[it.key().toStdString()] = it.value().value<QImage>();
  }
  return images;
}

// Tells whether the pictures have to be requested again. Positions are left out on purpose of that
// use: typing before a mention moves it but leaves the identity as it was.
QString mentionLogoIdentity(const std::vector<model::DraftToolMention>& mentions, bool dark,
                            std::optional<double> scale) {
  QString identity;
  for (const auto& mention : mentions) {
    identity += QString::fromStdString(mention.capability.id);
    if (mention.capability.logoUrl) identity += QString::fromStdString(*mention.capability.logoUrl);
  }
  identity += dark ? QStringLiteral("dark") : QStringLiteral("light");
  if (scale) identity += decimalText(*scale);
  return identity;
}

// Cuts the text at its mentions. With "Ask @Mail now" and a mention named "Mail" at 4 to 9, a
// picture gives "Ask ", the logo, "Mail" and " now"; without one the text's own "@Mail" stays in
// place of the logo and name.
std::vector<MentionTextSegment> mentionTextSegments(const QString& text, std::vector<model::DraftToolMention> mentions,
                                                    const MentionImages& images) {
  // Stable, so of two mentions with the same start the one given first wins and the other is
  // skipped as overlapping.
  std::stable_sort(mentions.begin(), mentions.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  std::vector<MentionTextSegment> segments;
  auto plain = [&](qsizetype from, qsizetype to) {
    // Empty runs are dropped, as before a mention at the very start or between two that touch.
    if (to > from) segments.push_back({MentionTextSegment::Kind::Plain, text.mid(from, to - from), {}});
  };
  qsizetype position = 0;
  for (const auto& mention : mentions) {
    // Skips overlapping, empty and out-of-range mentions. As position starts at 0, a negative
    // start fails the first test; a skipped mention's characters stay plain text.
    if (mention.start < position || mention.end > text.size() || mention.start >= mention.end) continue;
    plain(position, mention.start);
    const auto logo = images.find(mention.capability.id);
    if (logo != images.end() && !logo->second.isNull()) {
      segments.push_back({MentionTextSegment::Kind::Logo, {}, mention.capability.id});
      segments.push_back({MentionTextSegment::Kind::Mention, QString::fromStdString(mention.capability.name),
                          mention.capability.id});
    } else {
      segments.push_back({MentionTextSegment::Kind::Mention, text.mid(mention.start, mention.end - mention.start),
                          mention.capability.id});
    }
    position = mention.end;
  }
  plain(position, text.size());
  return segments;
}

void installMentionLogoProvider(QQmlEngine& engine) {
  // Can be called on every fill: only the first call for an engine adds the provider, which the
  // engine then owns.
  if (engine.imageProvider(QStringLiteral("mentionlogo")) == nullptr) {
    engine.addImageProvider(QStringLiteral("mentionlogo"), new MentionLogoProvider());
  }
}

// --- MentionLogoTask ---

MentionLogoTask::MentionLogoTask(QObject* parent) : QObject(parent) {}

// Takes every new value without comparing it; restartIfNeeded() decides whether anything has to be
// loaded.
void MentionLogoTask::setMentions(const QVariant& mentions) {
  mentionsValue_ = mentions;
  mentions_ = mentionsFromQml(mentions);
  Q_EMIT mentionsChanged();
  restartIfNeeded();
}

void MentionLogoTask::setColorScheme(int scheme) {
  if (colorScheme_ == scheme) return;
  colorScheme_ = scheme;
  Q_EMIT colorSchemeChanged();
  restartIfNeeded();
}

void MentionLogoTask::setTextScale(double scale) {
  if (textScale_ == scale) return;
  textScale_ = scale;
  Q_EMIT textScaleChanged();
  restartIfNeeded();
}

// Starts over only when the identity changes. A text scale of 0 or less means the application's
// own, which requestFrom() looks up.
void MentionLogoTask::restartIfNeeded() {
  const bool dark = colorScheme_ == static_cast<int>(platform::ColorScheme::Dark);
  const QString identity =
      mentionLogoIdentity(mentions_, dark, textScale_ > 0 ? std::optional<double>(textScale_) : std::nullopt);
  if (identity == identity_) return;
  identity_ = identity;
  // The new generation makes answers to earlier requests stale. Pictures already published stay
  // until replaced.
  requestFrom(0, ++generation_);
}

// One mention after the other, so a second mention of a capability is answered from the cache.
void MentionLogoTask::requestFrom(std::size_t index, quint64 generation) {
  if (generation != generation_ || index >= mentions_.size()) return;
  const auto capability = mentions_[index].capability;
  const bool dark = colorScheme_ == static_cast<int>(platform::ColorScheme::Dark);
  const double scale = textScale_ > 0 ? textScale_ : MacTextSize::shared().scale();
  // The raw `this` is good for a late answer because it is also passed as the context, without
  // which the callback is not run.
  MentionLogos::shared()->image(capability, dark, scale, this, [this, index, generation, id = capability.id](std::optional<QImage> image) {
    // The settings changed while this picture was loading, and a newer chain of requests is on its
    // way.
    if (generation != generation_) return;
    if (image) {
      imageMap_[id] = *image;
      images_.insert(QString::fromStdString(id), QVariant::fromValue(*image));
      Q_EMIT imagesChanged();
    }
    // Goes on after a failure too, so one missing logo does not hold back the rest.
    requestFrom(index + 1, generation);
  });
}

// --- MentionTextContent ---

MentionTextContent::MentionTextContent(QObject* parent) : QObject(parent) {}

void MentionTextContent::setTarget(QObject* target) {
  target_ = target;
  schedule();
}
void MentionTextContent::setText(const QString& text) {
  text_ = text;
  schedule();
}
void MentionTextContent::setMentions(const QVariant& mentions) {
  mentions_ = mentions;
  schedule();
}
void MentionTextContent::setImages(const QVariantMap& images) {
  images_ = images;
  schedule();
}
void MentionTextContent::setColorScheme(int scheme) {
  colorScheme_ = scheme;
  schedule();
}

// Setters called during creation queue nothing while completing_ is set; this one fill covers them
// all.
void MentionTextContent::componentComplete() {
  completing_ = false;
  platform::runGuarded([this] { fill(); });
}

// Gathers several property changes in one turn of the event loop into a single fill().
void MentionTextContent::schedule() {
  Q_EMIT changed();
  if (scheduled_ || completing_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before filling, so that a change made during fill() queues another one.
    scheduled_ = false;
    platform::runGuarded([this] { fill(); });
  }, Qt::QueuedConnection);
}

void MentionTextContent::fill() {
  if (!target_) return;
  auto* quickDocument = target_->property("textDocument").value<QQuickTextDocument*>();
  if (quickDocument == nullptr || quickDocument->textDocument() == nullptr) return;
  if (auto* engine = qmlEngine(this)) installMentionLogoProvider(*engine);
  QTextDocument& document = *quickDocument->textDocument();
  const auto scheme = static_cast<platform::ColorScheme>(colorScheme_);
  const MentionImages images = mentionImagesFromQml(images_);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setForeground(AppAssets::shared().color("accent").in(scheme));
  const bool undo = document.isUndoRedoEnabled();
  // Refilling is not an edit by the user, so it must not become an undo step; the former setting
  // is put back at the end.
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  // One edit block, so the document reports the emptying and all the inserts as a single change.
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  for (const auto& segment : mentionTextSegments(text_, mentionsFromQml(mentions_), images)) {
    switch (segment.kind) {
      case MentionTextSegment::Kind::Plain:
        // The format is passed explicitly, or text after a mention would take on its bold accent
        // style.
        cursor.insertText(segment.text, QTextCharFormat());
        break;
      case MentionTextSegment::Kind::Mention:
        cursor.insertText(segment.text, bold);
        break;
      case MentionTextSegment::Kind::Logo: {
        // The id is in the map: mentionTextSegments() makes a Logo segment only for a picture it
        // found in these same images.
        const QImage& logo = images.at(segment.capabilityId);
        registerMentionLogo(logo);
        const QTextImageFormat image = mentionLogoFormat(document, logo, MacTextSize::shared().scale());
        cursor.insertImage(image);
        break;
      }
    }
  }
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undo);
}

}  // namespace vorla::app
