#pragma once
// The state behind MarkdownText.qml, the one view that draws Markdown (replies, note blocks, the
// home intro). It chooses the configuration of the style at the user's text size, submits the
// parse request, keeps what is on screen (the segments, by position, and the request they were
// made for) and the identity key of the drawn documents: when the key (the shown configuration
// and whether the rendering is settled) changes, the document items are discarded and rebuilt.
// It reads the reply's actions from the environment ("replyMenuActions") in the chat style only.
// Main thread only.
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app/markdown/quick/markdown_document_view.hpp"
#include "app/markdown/quick/markdown_parses.hpp"
#include "app/markdown/quick/reply_text_menu.hpp"

namespace vorla::app {

// The segments on screen, one row each, by position: a growing reply changes its last row and
// appends; a new identity key resets the model (the items are made afresh).
class MarkdownSegmentModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  enum Role { DocumentRole = Qt::UserRole + 1, IsWideRole, MaxWidthRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void apply(std::vector<MarkdownDocumentHandle> documents, std::vector<bool> wide);
  void reset(std::vector<MarkdownDocumentHandle> documents, std::vector<bool> wide);

 private:
  std::vector<MarkdownDocumentHandle> documents_;
  std::vector<bool> wide_;
};

// The identity key of the drawn documents.
struct MacDocumentLayout {
  std::optional<MarkdownRenderConfig> config;  // of the shown request; none before the first
  bool isSettled = false;
  bool operator==(const MacDocumentLayout&) const = default;
};

class MarkdownTextState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputsChanged)
  Q_PROPERTY(bool isTypingPreview READ isTypingPreview WRITE setIsTypingPreview NOTIFY inputsChanged)
  Q_PROPERTY(Style style READ style WRITE setStyle NOTIFY inputsChanged)
  Q_PROPERTY(bool linksAddresses READ linksAddresses WRITE setLinksAddresses NOTIFY inputsChanged)
  // MacTextSize.scale in the application.
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY inputsChanged)
  Q_PROPERTY(QAbstractListModel* segments READ segments CONSTANT)
  Q_PROPERTY(double proseMaxWidth READ proseMaxWidth CONSTANT)
  Q_PROPERTY(double blockSpacing READ blockSpacing NOTIFY inputsChanged)
  // [{identifier, title}] of the text context menu; empty: no menu.
  Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY menuChanged)
  // Counts changes of the identity key.
  Q_PROPERTY(int layoutGeneration READ layoutGeneration NOTIFY layoutChanged)

 public:
  enum Style { Chat = 0, Paper = 1, Home = 2 };
  Q_ENUM(Style)

  explicit MarkdownTextState(QObject* parent = nullptr);
  // Parses on `dispatch.parsing` (tests); the default is the Default pool.
  MarkdownTextState(MarkdownTextParser::Dispatch dispatch, QObject* parent);
  ~MarkdownTextState() override;

  QString text() const { return text_; }
  void setText(const QString& text);
  bool isTypingPreview() const { return isTypingPreview_; }
  void setIsTypingPreview(bool on);
  Style style() const { return style_; }
  void setStyle(Style style);
  bool linksAddresses() const { return linksAddresses_; }
  void setLinksAddresses(bool on);
  double textScale() const { return textScale_; }
  void setTextScale(double scale);

  QAbstractListModel* segments() { return &model_; }
  double proseMaxWidth() const { return kMarkdownProseMaxWidth; }
  double blockSpacing() const { return config_ ? config_->blockSpacing : 12; }
  QVariantList menuItems() const;
  int layoutGeneration() const { return layoutGeneration_; }

  Q_INVOKABLE void chooseMenuItem(const QString& identifier);

  // What is on screen, for tests.
  const MarkdownSegments& shownSegments() const { return shown_; }
  const std::optional<MarkdownParseRequest>& shownRequest() const { return shownRequest_; }
  const MarkdownParses& parses() const { return parser_->parses(); }
  const MacDocumentLayout& layout() const { return layout_; }
  const std::shared_ptr<const MarkdownRenderConfig>& displayConfig() const { return display_; }

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void inputsChanged();
  void menuChanged();
  void layoutChanged();
  // A parse result went on screen.
  void shownChanged();

 private:
  MarkdownTextStyle textStyle() const { return static_cast<MarkdownTextStyle>(style_); }
  void changed();
  void evaluate();
  void show(const MarkdownParseRequest& request, MarkdownSegments segments);
  std::vector<MarkdownDocumentHandle> handles() const;
  std::vector<bool> wideFlags() const;

  QString text_;
  bool isTypingPreview_ = false;
  Style style_ = Chat;
  bool linksAddresses_ = false;
  double textScale_ = 1.0;
  bool complete_ = false;

  std::shared_ptr<MarkdownTextParser> parser_;
  std::optional<MarkdownParseRequest> submitted_;
  bool submittedWhileTyping_ = false;
  std::shared_ptr<const MarkdownRenderConfig> config_;
  std::shared_ptr<const MarkdownRenderConfig> display_;
  MarkdownSegments shown_;
  std::optional<MarkdownParseRequest> shownRequest_;
  MacDocumentLayout layout_;
  int layoutGeneration_ = 0;
  ReplyTextMenu replyTextMenu_;
  QPointer<QObject> watchedActions_;  // the actions object whose changes re-evaluate the view
  QMetaObject::Connection actionsConnection_;
  QVariantList menuItems_;
  MarkdownSegmentModel model_;
};

}  // namespace vorla::app
