/*
 * Writes links into the Markdown source first, then parses the result and rewrites its
 * strikethroughs, with the two halves callable apart so that a stream can parse pieces it has
 * already prepared.
 */
#include "app/markdown/markdown_preparation.hpp"

#include "app/markdown/address_links.hpp"
#include "app/markdown/single_wave_strikethroughs.hpp"
#include "app/markdown/source_link_labels.hpp"
#include "shared/model/presentation/markdown_text.hpp"

namespace vorla::app {

std::string preparedMarkdown(std::string_view text, MarkdownPreparation preparation) {
  std::string linked = model::stripImagesAndLinkifyMarkdown(text);
  switch (preparation) {
    case MarkdownPreparation::addresses:
      return linkedAddresses(linked);
    case MarkdownPreparation::chat:
      return shortenedLinkLabels(linked);
    case MarkdownPreparation::plain:
      break;
  }
  return linked;
}

platform::MarkdownNodePtr documentOfPrepared(std::string_view prepared) {
  platform::MarkdownNodePtr parsed = platform::parseMarkdown(prepared, platform::MarkdownParseOptions{.images = false});
  // The rewrite must get the lines of the very string that was parsed, since the nodes' ranges
  // count lines in it.
  SingleWaveStrikethroughs rewrite(sourceLines(prepared));
  return rewrite.visit(parsed);
}

platform::MarkdownNodePtr markdownDocument(std::string_view text, MarkdownPreparation preparation) {
  return documentOfPrepared(preparedMarkdown(text, preparation));
}

}  // namespace vorla::app
