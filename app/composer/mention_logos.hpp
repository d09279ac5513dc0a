#pragma once
// Capability logos for mentions, ready for inline use: a connected app's logo (loaded by the
// connector logo store on the IO pool, delivered on the main thread) or, for a capability
// without a logo address, its "ic_" icon tinted "accent". Each is fitted into a square of the
// composer point size followed by 4 points of trailing space and rendered at scale 3. Results
// live in a process-wide cache of 128 under "<logo address or icon name><dark|light><points>";
// a failed load gives nothing and is never cached (the next request tries again).
//
// MentionText's content (mentionTextSegments) and the logo task that views run for their
// mentions (MentionLogoTask, QML) are here too, with the QML forms of mentions. Main thread.
//
// QML (import Vorla.Composer):
//   MentionLogoTask { id: logos; mentions: root.mentions; colorScheme: Environment.colorScheme }
//   ... logos.images (capability id → image)

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickImageProvider>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/composer_mention_text.hpp"
#include "platform/async/scope.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"

class QQmlEngine;

namespace vorla::app {

// Loads a logo (blocking, on the IO pool): ConnectorLogoStore::loadImage by default.
using MentionLogoLoader = std::function<std::optional<QImage>(const std::optional<std::string>& url, bool dark)>;
using MentionLogoDone = std::function<void(std::optional<QImage>)>;

// `logo` in its own colours, fitted by aspect into a `points` square at the leading edge, with
// 4 points of trailing space, at scale 3.
QImage renderMentionLogo(const QImage& logo, double points);
// The template icon at `svgPath`, tinted, placed the same way; null when it cannot be drawn.
QImage renderMentionIcon(const QString& svgPath, const QColor& tint, double points);

class MentionLogos : public std::enable_shared_from_this<MentionLogos> {
 public:
  static constexpr int kCountLimit = 128;

  // `iconsDirectory` holds the "ic_<name>.svg" icons; unset: the application's.
  explicit MentionLogos(MentionLogoLoader loader, std::optional<std::filesystem::path> iconsDirectory = {});
  ~MentionLogos();
  MentionLogos(const MentionLogos&) = delete;
  MentionLogos& operator=(const MentionLogos&) = delete;

  // The process's logos over ConnectorLogoStore::shared(); tests install their own.
  static std::shared_ptr<MentionLogos> shared();
  static void setShared(std::shared_ptr<MentionLogos> logos);

  static QString cacheKey(const model::ToolCapability& capability, bool dark, double scale);

  // The logo of `capability`, handed to `done` on the main thread: at once from the cache,
  // else after the load. Nothing is handed once `context` is gone.
  void image(const model::ToolCapability& capability, bool dark, double scale, QObject* context, MentionLogoDone done);

  // Waits for the loads started so far (tests).
  void awaitIdle() { scope_.join(); }

 private:
  std::optional<QImage> finish(const model::ToolCapability& capability, bool dark, double scale,
                               const std::optional<QImage>& loaded);

  MentionLogoLoader loader_;
  std::optional<std::filesystem::path> iconsDirectory_;
  QCache<QString, QImage> cache_;
  platform::Scope scope_;
};

// The shared logos at the shared text size.
void mentionLogoImage(const model::ToolCapability& capability, bool dark, QObject* context, MentionLogoDone done);

// Mentions from QML: maps {capability: {id, name, detail, iconName, logoUrl}, start, end};
// anything else is left out.
std::vector<model::DraftToolMention> mentionsFromQml(const QVariant& value);
QVariantList mentionsToQml(const std::vector<model::DraftToolMention>& mentions);
// Capability id → image, from and to QML.
MentionImages mentionImagesFromQml(const QVariantMap& map);

// The identity a logo task restarts on: each mention's id and logo address, then the scheme's
// name, then (when given) the text scale.
QString mentionLogoIdentity(const std::vector<model::DraftToolMention>& mentions, bool dark,
                            std::optional<double> scale);

// One piece of a sent message's text.
struct MentionTextSegment {
  enum class Kind { Plain, Logo, Mention };
  Kind kind = Kind::Plain;
  QString text;             // Plain and Mention: the characters; Logo: empty
  std::string capabilityId; // Logo and Mention
  bool operator==(const MentionTextSegment&) const = default;
};

// The mentions by start (stable); one that starts before the last one's end, ends past the
// text or is empty is left as plain text. A mention with a logo reads as the logo and the
// capability's current name; without, as its own characters in bold accent.
std::vector<MentionTextSegment> mentionTextSegments(const QString& text,
                                                    std::vector<model::DraftToolMention> mentions,
                                                    const MentionImages& images);

// Serves the rendered logos to QML text items: "image://mentionlogo/<cache key>".
void installMentionLogoProvider(QQmlEngine& engine);

// A view's logo task: for each mention in order, the logo (dark with the scheme) stored under
// the capability id; restarted whenever the identity changes; loaded images stay.
class MentionLogoTask : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant mentions READ mentions WRITE setMentions NOTIFY mentionsChanged)
  Q_PROPERTY(int colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
  // The text scale that takes part in the identity and the rendering; negative: the shared one,
  // left out of the identity.
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
  Q_PROPERTY(QVariantMap images READ images NOTIFY imagesChanged)

 public:
  explicit MentionLogoTask(QObject* parent = nullptr);

  QVariant mentions() const { return mentionsValue_; }
  void setMentions(const QVariant& mentions);
  int colorScheme() const { return colorScheme_; }
  void setColorScheme(int scheme);
  double textScale() const { return textScale_; }
  void setTextScale(double scale);
  QVariantMap images() const { return images_; }
  const MentionImages& imageMap() const { return imageMap_; }

 Q_SIGNALS:
  void mentionsChanged();
  void colorSchemeChanged();
  void textScaleChanged();
  void imagesChanged();

 private:
  void restartIfNeeded();
  void requestFrom(std::size_t index, quint64 generation);

  QVariant mentionsValue_;
  std::vector<model::DraftToolMention> mentions_;
  int colorScheme_ = 0;
  double textScale_ = -1;
  QString identity_;
  quint64 generation_ = 0;
  QVariantMap images_;
  MentionImages imageMap_;
};

// The content of MentionText: fills the text document of `target` (a TextEdit) with `text` and
// its mentions, logos from `images`. The first fill happens as the component completes, so the
// text has its size as soon as it is made (a list places a row by the height it has then);
// later changes are gathered and filled on the next turn.
class MentionTextContent : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY changed)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(QVariant mentions READ mentions WRITE setMentions NOTIFY changed)
  Q_PROPERTY(QVariantMap images READ images WRITE setImages NOTIFY changed)
  Q_PROPERTY(int colorScheme READ colorScheme WRITE setColorScheme NOTIFY changed)

 public:
  explicit MentionTextContent(QObject* parent = nullptr);

  QObject* target() const { return target_; }
  void setTarget(QObject* target);
  QString text() const { return text_; }
  void setText(const QString& text);
  QVariant mentions() const { return mentions_; }
  void setMentions(const QVariant& mentions);
  QVariantMap images() const { return images_; }
  void setImages(const QVariantMap& images);
  int colorScheme() const { return colorScheme_; }
  void setColorScheme(int scheme);

  void classBegin() override { completing_ = true; }
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 private:
  void schedule();
  void fill();

  QPointer<QObject> target_;
  QString text_;
  QVariant mentions_;
  QVariantMap images_;
  int colorScheme_ = 0;
  // Between classBegin and componentComplete (made by a component): no fill is scheduled.
  bool completing_ = false;
  bool scheduled_ = false;
};

}  // namespace vorla::app
