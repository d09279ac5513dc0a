/*
 * Gathers the links of a rich text document by walking its blocks and fragments, and joins
 * fragments that belong to one link. TextDocumentLinks repeats the walk whenever the document's
 * contents change and announces the list only when it differs.
 */
#include "app/links/quick/text_links.hpp"

#include <QTextBlock>
#include <QTextDocument>

namespace vorla::app {

QVariantList documentLinks(const QTextDocument& document) {
  QVariantList links;
  QString url;
  QString text;
  int start = -1;
  int end = -1;
  // Stores the link gathered so far, if there is one, and resets the state; calling it with none
  // open is harmless.
  const auto close = [&] {
    if (start >= 0 && !url.isEmpty()) {
      links.append(QVariantMap{{QStringLiteral("url"), url},
                               {QStringLiteral("text"), text.trimmed()},
                               {QStringLiteral("start"), start},
                               {QStringLiteral("end"), end}});
    }
    url.clear();
    text.clear();
    start = -1;
  };
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      const QString href = format.isAnchor() ? format.anchorHref() : QString();
      // A link goes on only with the same address and no gap: fragments at 4 to 8 and 8 to 12 with
      // one address become a single link, 4 to 12.
      if (href.isEmpty() || href != url || fragment.position() != end) close();
      if (href.isEmpty()) continue;
      if (start < 0) {
        url = href;
        start = fragment.position();
      }
      text += fragment.text();
      end = fragment.position() + fragment.length();
    }
    // Closing at the end of the block means no link spans two paragraphs.
    close();
  }
  return links;
}

void TextDocumentLinks::setDocument(QQuickTextDocument* document) {
  if (document == document_) return;
  // Without this, edits to the former document would still trigger a read.
  QObject::disconnect(contents_);
  document_ = document;
  if (document_ != nullptr && document_->textDocument() != nullptr) {
    contents_ = connect(document_->textDocument(), &QTextDocument::contentsChanged, this, &TextDocumentLinks::read);
  }
  Q_EMIT documentChanged();
  read();
}

void TextDocumentLinks::read() {
  QVariantList links;
  if (document_ != nullptr && document_->textDocument() != nullptr) links = documentLinks(*document_->textDocument());
  if (links == links_) return;
  links_ = std::move(links);
  Q_EMIT linksChanged();
}

}  // namespace vorla::app
