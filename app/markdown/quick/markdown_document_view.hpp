#pragma once
// The document view's side in C++: a renderable document materialised on the main thread into
// the read-only QTextDocument of a QML TextEdit (MarkdownDocumentItem.qml). Tables become
// QTextTables, code blocks framed blocks under their language word, task boxes, quotes, breaks
// and citation chips styled text; colours are resolved for the scheme at hand and the document
// is written again when the scheme, the document or the configuration changes. Images are never
// drawn. Links go to the environment's open-URL action.
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "app/markdown/quick/markdown_render_config.hpp"
#include "app/markdown/quick/markdown_render_document.hpp"
#include "platform/qt/color_scheme.hpp"

class QTextDocument;

namespace vorla::app {

// Writes `document` into `target`, replacing what it held.
void writeMarkdownDocument(QTextDocument& target, const MarkdownRenderDocument& document,
                           const MarkdownRenderConfig& config, platform::ColorScheme scheme);

// Keeps one QTextDocument equal to the documents handed to it, writing only what changed at the
// end when it can (a growing reply changes its last text blocks) and everything otherwise.
class MarkdownDocumentUpdater {
 public:
  void update(QTextDocument& target, const MarkdownRenderDocumentPtr& document,
              const std::shared_ptr<const MarkdownRenderConfig>& config, platform::ColorScheme scheme);

 private:
  const QTextDocument* target_ = nullptr;
  MarkdownRenderDocumentPtr written_;
  std::shared_ptr<const MarkdownRenderConfig> config_;
  platform::ColorScheme scheme_ = platform::ColorScheme::Light;
  std::vector<int> starts_;  // where each written block starts; -1 for a table or a frame
};

// A renderable document with the configuration to show it in, as one QML value.
struct MarkdownDocumentHandle {
  MarkdownRenderDocumentPtr document;
  std::shared_ptr<const MarkdownRenderConfig> config;
  bool operator==(const MarkdownDocumentHandle&) const = default;
};

class MarkdownDocumentWriter : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
  Q_PROPERTY(QVariant document READ document WRITE setDocument NOTIFY documentChanged)
  Q_PROPERTY(int colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
  Q_PROPERTY(bool selectable READ selectable NOTIFY documentChanged)
  Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY documentChanged)
  Q_PROPERTY(bool hasSelectionColor READ hasSelectionColor NOTIFY documentChanged)
  // The links of the written text, in its order, as documentLinks (app/links/quick/text_links.hpp)
  // reads them.
  Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)

 public:
  explicit MarkdownDocumentWriter(QObject* parent = nullptr);

  QQuickTextDocument* textDocument() const { return textDocument_; }
  void setTextDocument(QQuickTextDocument* document);
  QVariant document() const;
  void setDocument(const QVariant& document);
  int colorScheme() const { return static_cast<int>(scheme_); }
  void setColorScheme(int scheme);
  bool selectable() const;
  QColor selectionColor() const;
  bool hasSelectionColor() const;
  QVariantList links() const { return links_; }

  void classBegin() override {}
  // The text item sets up its document when it completes: the first write waits for that.
  void componentComplete() override;

  // Opens a clicked link through the open-URL action the writer's item sees.
  Q_INVOKABLE bool openLink(const QString& url);

 Q_SIGNALS:
  void textDocumentChanged();
  void documentChanged();
  void colorSchemeChanged();
  void written();
  void linksChanged();

 private:
  void write();

  QPointer<QQuickTextDocument> textDocument_;
  MarkdownDocumentHandle handle_;
  MarkdownDocumentUpdater updater_;
  platform::ColorScheme scheme_ = platform::ColorScheme::Light;
  bool complete_ = false;
  QVariantList links_;
};

}  // namespace vorla::app

Q_DECLARE_METATYPE(vorla::app::MarkdownDocumentHandle)
