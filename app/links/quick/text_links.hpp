#pragma once
// The links a read-only text draws, as its keyboard and a reader meet them (TextLinkStops.qml):
// each link of a QTextDocument by its address, its words and where they lie in the text.
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace vorla::app {

// The links of `document`, in its order: each { url, text, start, end } (the positions of its
// first character and just past its last). A link runs on over fragments of other formats (a bold
// word in it); its text is trimmed.
QVariantList documentLinks(const QTextDocument& document);

// The links of a text item's document, kept as its text changes.
class TextDocumentLinks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
  Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)

 public:
  explicit TextDocumentLinks(QObject* parent = nullptr) : QObject(parent) {}

  QQuickTextDocument* document() const { return document_; }
  void setDocument(QQuickTextDocument* document);
  QVariantList links() const { return links_; }

 Q_SIGNALS:
  void documentChanged();
  void linksChanged();

 private:
  void read();

  QPointer<QQuickTextDocument> document_;
  QMetaObject::Connection contents_;
  QVariantList links_;
};

}  // namespace vorla::app
