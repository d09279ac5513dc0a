/*
 * Turns a prepared Markdown document into the contents of a QTextDocument, and keeps that up to
 * date as the document, its style or the colour scheme changes. The QML-facing writer gathers its
 * properties and hands them to an updater, which picks between a full write and a rewrite of the
 * end. Both run through one short-lived Writer that moves a single cursor forward, one render
 * block after another. The updater's list of block starts ties render blocks to positions in the
 * target, so nothing else may edit the target between two updates.
 */
#include "app/markdown/quick/markdown_document_view.hpp"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "app/links/quick/link_opening.hpp"
#include "app/links/quick/text_links.hpp"

namespace vorla::app {
namespace {

using platform::ColorScheme;

// Lists and quotes step in by this much per level.
constexpr double kListIndent = 24;
constexpr double kQuoteIndent = 16;
constexpr double kCodePadding = 12;
constexpr double kTableCellPadding = 6;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Line breaks inside a block stay in the block.
QString inlineText(const std::string& text) {
  QString out = qs(text);
  // insertText starts a new text block at each "\n". writeFrom reads a block's start from the
  // cursor's block after writing it, so a paragraph split in two would record the wrong start.
  out.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  return out;
}

// Keeps two pieces of state besides the cursor: whether the next block is the document's first,
// and whether the last thing written was a frame. Spacing depends on both. It holds the config by
// reference, so it must not outlive the call that made it.
class Writer {
 public:
  Writer(QTextDocument& target, const MarkdownRenderConfig& config, ColorScheme scheme)
      : document_(target), cursor_(&target), config_(config), scheme_(scheme) {}

  // Writes `document` whole, recording where each block starts in `starts` (-1: a frame).
  void write(const MarkdownRenderDocument& document, std::vector<int>* starts) {
    document_.clear();
    document_.setDocumentMargin(0);
    document_.setDefaultFont(config_.paragraph.fonts.regular);
    cursor_ = QTextCursor(&document_);
    // One edit block around all the insertions lets the layout take them as a single change
    // instead of one per block.
    cursor_.beginEditBlock();
    if (starts) starts->clear();
    writeFrom(document, 0, starts);
    cursor_.endEditBlock();
  }

  // Replaces the blocks from `from` on: the written text of `starts[from]` onwards goes, the
  // document's blocks from `from` follow. Only text blocks may stand at and after `from - 1`.
  void rewriteFrom(const MarkdownRenderDocument& document, std::size_t from, std::vector<int>& starts) {
    // Example: the paragraphs "ab" and "cd" start at 0 and 3. Rewriting from block 1 selects from
    // position 2, the break after "ab", to the end; nextBlock then inserts a fresh break with the
    // new block. `from` must be at least 1, as there is no break before the first block.
    cursor_ = QTextCursor(&document_);
    cursor_.beginEditBlock();
    if (from < starts.size()) {
      // From the line break before the first replaced block: the block before keeps its format.
      cursor_.setPosition(starts[from] - 1);
      cursor_.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      cursor_.removeSelectedText();
      starts.resize(from);
    } else {
      cursor_.movePosition(QTextCursor::End);
    }
    // A kept block stands before the cursor, so nextBlock has to insert a new one and not reformat
    // the kept one. The last state stays at none, which holds because the kept block is text.
    first_ = false;
    writeFrom(document, from, &starts);
    cursor_.endEditBlock();
  }

  // Adds one entry to `starts` per render block, also for those that write nothing. The list must
  // hold exactly `from` entries on entry, or its indexes no longer match the document's blocks.
  void writeFrom(const MarkdownRenderDocument& document, std::size_t from, std::vector<int>* starts) {
    for (std::size_t i = from; i < document.blocks.size(); ++i) {
      const MarkdownRenderBlock& block = *document.blocks[i];
      writeBlock(block);
      if (starts) starts->push_back(isTextBlock(block) ? cursor_.block().position() : -1);
    }
  }

  // The kinds that writeBlock puts into exactly one text block of the root frame. Only these have
  // a start that rewriteFrom can cut at, so a new kind belongs here only if it is written that
  // way.
  static bool isTextBlock(const MarkdownRenderBlock& block) {
    return block.kind == MarkdownBlockKind::paragraph || block.kind == MarkdownBlockKind::heading ||
           block.kind == MarkdownBlockKind::mathBlock;
  }

 private:
  // Colours are resolved while writing and stored in the text formats, so a change of scheme needs
  // the whole document written again.
  QColor color(const NamedColor& token) const { return token.in(scheme_); }

  // A new block below the last one, `blockSpacing` apart (the first block is the document's own).
  void nextBlock(QTextBlockFormat format, const QTextCharFormat& charFormat) {
    if (!first_) format.setTopMargin(config_.blockSpacing);
    if (first_) {
      // An empty QTextDocument already has one block. It is formatted in place, since inserting
      // another would leave an empty line at the top.
      cursor_.setBlockFormat(format);
      cursor_.setBlockCharFormat(charFormat);
      cursor_.setCharFormat(charFormat);
    } else {
      cursor_.insertBlock(format, charFormat);
    }
    first_ = false;
    last_ = Last::none;
  }

  // The first match wins: a heading inside a quote looks like a heading, and a numbered list
  // inside a quote looks like the quote. Heading levels count from 1, so level 1 reads
  // headings[0].
  const MarkdownElementStyle& elementOf(const MarkdownRenderBlock& block) const {
    if (block.kind == MarkdownBlockKind::heading) return config_.headings[static_cast<std::size_t>(block.headingLevel - 1)];
    if (block.quoteDepth > 0) return config_.blockQuote;
    if (block.inNumberedList) return config_.numberedList;
    return config_.paragraph;
  }

  QTextBlockFormat blockFormat(const MarkdownRenderBlock& block, double lineHeight) const {
    QTextBlockFormat format;
    format.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    // List and quote steps add up: list depth 2 inside one quote gives 2 * 24 + 1 * 16 = 64.
    const double indent = block.listDepth * kListIndent + block.quoteDepth * kQuoteIndent;
    format.setLeftMargin(indent);
    return format;
  }

  // Builds the format in layers, and a later layer overrides the earlier ones: emphasis and
  // weight, then code or math, then citation, then link. Moving a layer changes which font and
  // colour win.
  QTextCharFormat runFormat(const MarkdownRun& run, const MarkdownElementStyle& element) const {
    QTextCharFormat format;
    const bool italic = run.styles & kRunEmphasis;
    const bool bold = run.styles & kRunStrong;
    const MarkdownFontSet& fonts = element.fonts;
    format.setFont(bold ? (italic ? fonts.boldItalic : fonts.bold) : (italic ? fonts.italic : fonts.regular));
    format.setForeground(color(bold ? config_.boldText : element.color));
    if (run.styles & kRunStrikethrough) format.setFontStrikeOut(true);
    if (run.styles & (kRunCode | kRunMath)) {
      QFont code = config_.inlineCode.font;
      code.setItalic(false);
      format.setFont(code);
      format.setForeground(color(config_.inlineCode.text));
      // Inline math shares the font and text colour of code but gets neither its background nor
      // its underline.
      if (run.styles & kRunCode) {
        format.setBackground(color(config_.inlineCode.background));
        const QColor underline = color(config_.inlineCode.underline);
        // A fully transparent underline colour means that the style has no underline.
        if (underline.alpha() > 0) {
          format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
          format.setUnderlineColor(underline);
        }
      }
    }
    if (run.citation) {
      format.setFont(config_.citations.font);
      format.setForeground(color(config_.citations.text));
      format.setBackground(color(config_.citations.background));
      format.setToolTip(qs(run.citation->accessibilityText));
    }
    if (!run.link.empty()) {
      format.setAnchor(true);
      format.setAnchorHref(qs(run.link));
      // A citation with a link can be clicked but keeps its chip look. Other linked runs take the
      // link's font and colour, while linked code keeps its code background.
      if (!run.citation) {
        format.setFont(config_.link.font);
        format.setForeground(color(config_.link.color));
        if (config_.link.underline) format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
      }
    }
    return format;
  }

  void writeRuns(const MarkdownRuns& runs, const MarkdownElementStyle& element) {
    for (const MarkdownRun& run : runs) {
      // The thin spaces are inserted with the run's own format, so the chip's background reaches
      // past the title on both sides.
      QString text = inlineText(run.text);
      // A citation is a chip: its title set off by thin spaces.
      if (run.citation) text = QChar(0x2009) + text + QChar(0x2009);
      cursor_.insertText(text, runFormat(run, element));
    }
  }

  // The marker is ordinary text at the start of the block, followed by an en space. It must be
  // written after the block is opened and before its runs.
  void writeMarker(const MarkdownRenderBlock& block, const MarkdownElementStyle& element) {
    if (block.listMarker.empty()) return;
    QTextCharFormat format;
    format.setFont(element.fonts.regular);
    format.setForeground(color(element.color));
    cursor_.insertText(qs(block.listMarker) + QChar(0x2002), format);
  }

  void writeBlock(const MarkdownRenderBlock& block) {
    switch (block.kind) {
      case MarkdownBlockKind::paragraph:
      case MarkdownBlockKind::heading: {
        const MarkdownElementStyle& element = elementOf(block);
        QTextBlockFormat format = blockFormat(block, element.fonts.lineHeight);
        if (block.kind == MarkdownBlockKind::heading) format.setHeadingLevel(block.headingLevel);
        QTextCharFormat base;
        base.setFont(element.fonts.regular);
        base.setForeground(color(element.color));
        nextBlock(format, base);
        writeMarker(block, element);
        writeRuns(block.runs, element);
        return;
      }
      case MarkdownBlockKind::mathBlock: {
        QTextBlockFormat format = blockFormat(block, config_.codeBlock.code.lineHeight);
        QTextCharFormat base;
        base.setFont(config_.inlineCode.font);
        base.setForeground(color(elementOf(block).color));
        nextBlock(format, base);
        writeMarker(block, elementOf(block));
        // The math source goes in as text, with its line breaks turned into separators, so that a
        // formula of several lines is still one block with one start.
        cursor_.insertText(inlineText(block.code), base);
        return;
      }
      case MarkdownBlockKind::thematicBreak: writeBreak(block); return;
      case MarkdownBlockKind::codeBlock: writeCode(block); return;
      case MarkdownBlockKind::table: writeTable(block); return;
    }
  }

  // Leaves the frame or table the cursor is in, for the next block to follow it.
  void leave() {
    // The root frame's last position lies in the block that follows the inserted frame. Without
    // this move the next block would be written inside the frame or the last table cell.
    cursor_ = document_.rootFrame()->lastCursorPosition();
    last_ = Last::frame;
  }

  // Right after a frame the layout does not keep a frame's top margin: an empty block of the
  // spacing's height stands between them instead.
  bool spaceAfterFrame() {
    if (last_ != Last::frame) return false;
    QTextBlockFormat spacer;
    spacer.setLineHeight(config_.blockSpacing, QTextBlockFormat::FixedHeight);
    QTextCharFormat tiny;
    tiny.setFontPointSize(1);
    cursor_.setBlockFormat(spacer);
    cursor_.setBlockCharFormat(tiny);
    cursor_.insertBlock(spacer, tiny);
    last_ = Last::none;
    return true;
  }

  // Must run before the frame's format is made. A block written here goes through nextBlock, which
  // clears the mark of a preceding frame, so no spacer is added after it.
  void beforeFrame(const MarkdownRenderBlock& block) {
    // A frame goes after a block of its own; that block carries a marker when there is one.
    if (first_ || !block.listMarker.empty()) {
      QTextBlockFormat format = blockFormat(block, 1);
      QTextCharFormat base;
      base.setFont(config_.paragraph.fonts.regular);
      base.setForeground(color(config_.paragraph.color));
      nextBlock(format, base);
      writeMarker(block, config_.paragraph);
    }
  }

  QTextFrameFormat frameFormat(const MarkdownRenderBlock& block) {
    QTextFrameFormat format;
    format.setTopMargin(spaceAfterFrame() || first_ ? 0 : config_.blockSpacing);
    format.setLeftMargin(block.listDepth * kListIndent + block.quoteDepth * kQuoteIndent);
    return format;
  }

  // A hairline across the width: a frame one point high in the break's colour (a ruler of
  // the text layout would take the text colour).
  void writeBreak(const MarkdownRenderBlock& block) {
    beforeFrame(block);
    QTextFrameFormat format = frameFormat(block);
    format.setBackground(color(config_.thematicBreak));
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setHeight(QTextLength(QTextLength::FixedLength, 1));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    first_ = false;
    cursor_.insertFrame(format);
    // Even an empty frame holds one block. It is shrunk too, because a line in the default font
    // would be taller than the hairline.
    QTextBlockFormat line;
    line.setLineHeight(1, QTextBlockFormat::FixedHeight);
    QTextCharFormat tiny;
    tiny.setFontPointSize(1);
    cursor_.setBlockFormat(line);
    cursor_.setBlockCharFormat(tiny);
    leave();
  }

  void writeCode(const MarkdownRenderBlock& block) {
    beforeFrame(block);
    QTextFrameFormat format = frameFormat(block);
    format.setBackground(color(config_.codeBlock.background));
    format.setPadding(kCodePadding);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    first_ = false;
    cursor_.insertFrame(format);
    QTextCharFormat code;
    code.setFont(config_.codeBlock.code.regular);
    code.setForeground(color(config_.codeBlock.foreground));
    QTextBlockFormat lines;
    lines.setLineHeight(config_.codeBlock.code.lineHeight, QTextBlockFormat::FixedHeight);
    // Long code lines are not wrapped.
    lines.setNonBreakableLines(true);
    // The language name is a line of its own inside the code frame, and the code starts in the
    // next block. Without a language the frame's first block is already the first code line.
    if (!block.language.empty()) {
      QTextCharFormat chrome;
      chrome.setFont(config_.codeBlock.chrome.regular);
      chrome.setForeground(color(config_.codeBlock.foreground));
      QTextBlockFormat chromeLine;
      chromeLine.setLineHeight(config_.codeBlock.chrome.lineHeight, QTextBlockFormat::FixedHeight);
      chromeLine.setBottomMargin(6);
      cursor_.setBlockFormat(chromeLine);
      cursor_.setBlockCharFormat(chrome);
      cursor_.insertText(qs(block.language), chrome);
      cursor_.insertBlock(lines, code);
    } else {
      cursor_.setBlockFormat(lines);
      cursor_.setBlockCharFormat(code);
    }
    // One block per line, each keeping the code format.
    cursor_.insertText(qs(block.code), code);
    leave();
  }

  void writeTable(const MarkdownRenderBlock& block) {
    std::size_t columns = 0;
    // The widest row sets the column count. With rows of 2 and 3 cells the table has 3 columns,
    // and the third cell of the short row stays empty.
    for (const auto& row : block.rows) columns = std::max(columns, row.size());
    // Nothing is written for a table without cells, but writeFrom still records -1 for it, which
    // keeps the starts aligned.
    if (block.rows.empty() || columns == 0) return;
    beforeFrame(block);
    QTextTableFormat format;
    format.setTopMargin(spaceAfterFrame() || first_ ? 0 : config_.blockSpacing);
    format.setLeftMargin(block.listDepth * kListIndent + block.quoteDepth * kQuoteIndent);
    format.setBorder(1);
    format.setBorderBrush(color(config_.table.border));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellPadding(kTableCellPadding);
    format.setCellSpacing(0);
    if (block.hasHeaderRow) format.setHeaderRowCount(1);
    first_ = false;
    QTextTable* table = cursor_.insertTable(static_cast<int>(block.rows.size()), static_cast<int>(columns), format);
    const MarkdownElementStyle body{config_.table.fonts, config_.table.bodyText};
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
      const bool header = block.hasHeaderRow && r == 0;
      MarkdownElementStyle element = body;
      if (header) {
        element.color = config_.table.headerText;
        // The bold fonts take the place of the regular ones, so runFormat needs no case for
        // headers. Plain header text keeps the header colour; only runs marked strong take the
        // bold text colour.
        element.fonts.regular = element.fonts.bold;
        element.fonts.italic = element.fonts.boldItalic;
      }
      for (std::size_t c = 0; c < columns; ++c) {
        QTextTableCell cell = table->cellAt(static_cast<int>(r), static_cast<int>(c));
        if (header) {
          QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
          cellFormat.setBackground(color(config_.table.headerBackground));
          cell.setFormat(cellFormat);
        }
        // writeRuns inserts at the shared cursor, so the cursor is moved into each cell in turn;
        // leave() brings it back out after the last one.
        cursor_ = cell.firstCursorPosition();
        QTextBlockFormat alignment;
        alignment.setLineHeight(config_.table.fonts.lineHeight, QTextBlockFormat::FixedHeight);
        // Columns beyond the listed alignments count as none, which is drawn left-aligned.
        const auto align = c < block.alignments.size() ? block.alignments[c] : platform::MarkdownTableAlignment::none;
        alignment.setAlignment(align == platform::MarkdownTableAlignment::center  ? Qt::AlignHCenter
                               : align == platform::MarkdownTableAlignment::right ? Qt::AlignRight
                                                                                   : Qt::AlignLeft);
        cursor_.setBlockFormat(alignment);
        if (c < block.rows[r].size()) writeRuns(block.rows[r][c], element);
      }
    }
    leave();
  }

  enum class Last { none, frame };

  QTextDocument& document_;
  QTextCursor cursor_;
  const MarkdownRenderConfig& config_;
  ColorScheme scheme_;
  bool first_ = true;
  Last last_ = Last::none;
};

}  // namespace

void writeMarkdownDocument(QTextDocument& target, const MarkdownRenderDocument& document,
                           const MarkdownRenderConfig& config, ColorScheme scheme) {
  Writer(target, config, scheme).write(document, nullptr);
}

// `document` and `config` must not be null here. Configs are compared by value, so a new object
// with equal settings still allows the short rewrite.
void MarkdownDocumentUpdater::update(QTextDocument& target, const MarkdownRenderDocumentPtr& document,
                                     const std::shared_ptr<const MarkdownRenderConfig>& config, ColorScheme scheme) {
  // A streamed document changes at its end: when everything from the block before the first
  // change on is text, only the changed blocks are written again.
  if (written_ && &target == target_ && config_ && config && *config_ == *config && scheme_ == scheme &&
      starts_.size() == written_->blocks.size()) {
    // Example: blocks A B C become A B D E, so `same` is 2. If B and C were written as text, C is
    // removed and D and E are written after B. The new blocks may be of any kind; only the old
    // ones from B on must be text.
    std::size_t same = 0;
    while (same < written_->blocks.size() && same < document->blocks.size() &&
           written_->blocks[same] == document->blocks[same]) {
      ++same;
    }
    // With no block in common there is nothing to continue from, so the document is written whole.
    bool tailIsText = same >= 1;
    for (std::size_t i = same > 0 ? same - 1 : 0; tailIsText && i < written_->blocks.size(); ++i) {
      tailIsText = starts_[i] >= 0;
    }
    if (tailIsText) {
      Writer(target, *config, scheme).rewriteFrom(*document, same, starts_);
      // Target, config and scheme were just found equal to the stored ones, so only the document
      // needs storing. rewriteFrom has already brought the starts up to date.
      written_ = document;
      return;
    }
  }
  Writer(target, *config, scheme).write(*document, &starts_);
  target_ = &target;
  written_ = document;
  config_ = config;
  scheme_ = scheme;
}

MarkdownDocumentWriter::MarkdownDocumentWriter(QObject* parent) : QObject(parent) {}

void MarkdownDocumentWriter::setTextDocument(QQuickTextDocument* document) {
  if (textDocument_ == document) return;
  textDocument_ = document;
  Q_EMIT textDocumentChanged();
  // Each setter skips equal values, announces the change and then calls write(), which does
  // nothing until the component is complete and a text document is set. The properties can
  // therefore arrive in any order.
  write();
}

QVariant MarkdownDocumentWriter::document() const { return QVariant::fromValue(handle_); }

void MarkdownDocumentWriter::setDocument(const QVariant& document) {
  MarkdownDocumentHandle handle = document.value<MarkdownDocumentHandle>();
  if (handle == handle_) return;
  handle_ = std::move(handle);
  Q_EMIT documentChanged();
  write();
}

void MarkdownDocumentWriter::setColorScheme(int scheme) {
  const auto value = static_cast<ColorScheme>(scheme);
  if (value == scheme_) return;
  scheme_ = value;
  Q_EMIT colorSchemeChanged();
  write();
}

bool MarkdownDocumentWriter::selectable() const { return handle_.config && handle_.config->selection.enabled; }

QColor MarkdownDocumentWriter::selectionColor() const {
  // Without a config or a selection colour the result is an invalid QColor; hasSelectionColor
  // tells the two cases apart and guards the access below.
  if (!hasSelectionColor()) return {};
  return handle_.config->selection.background->in(scheme_);
}

bool MarkdownDocumentWriter::hasSelectionColor() const {
  return handle_.config && handle_.config->selection.background.has_value();
}

bool MarkdownDocumentWriter::openLink(const QString& url) { return openUrlIn(parent() ? parent() : this, url); }

void MarkdownDocumentWriter::componentComplete() {
  // The first write waits for a later turn of the event loop, so properties set until then lead to
  // one write together. With `this` as the context, the call is dropped if the object is destroyed
  // first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        complete_ = true;
        write();
      },
      Qt::QueuedConnection);
}

void MarkdownDocumentWriter::write() {
  if (!complete_ || !textDocument_ || !textDocument_->textDocument()) return;
  QTextDocument& target = *textDocument_->textDocument();
  if (!handle_.document || !handle_.config) {
    target.clear();
    // Forgets the written blocks and their starts, which no longer match the cleared target, so
    // the next document is written whole.
    updater_ = {};
  } else {
    updater_.update(target, handle_.document, handle_.config, scheme_);
  }
  // Links are read back from the finished text, so this must follow the update. The signal is sent
  // only when the list differs, while written() follows every write that got past the first check,
  // also one that cleared the target.
  if (QVariantList links = documentLinks(target); links != links_) {
    links_ = std::move(links);
    Q_EMIT linksChanged();
  }
  Q_EMIT written();
}

}  // namespace vorla::app
