#pragma once
// The whole preparation of a text before it is drawn, in one piece: the text passes, one parse,
// the strikethrough rewrite. A streamed reply is kept equal to this at every idle moment.
#include <string>
#include <string_view>

#include "platform/markdown/markdown_document.hpp"

namespace vorla::app {

// chat: replies (source links shortened); addresses: note blocks shown in full (postal
// addresses linked, never also source links); plain: everything else.
enum class MarkdownPreparation { chat, addresses, plain };

// Images stripped, bare links and numbers linked, then the preparation's own pass.
std::string preparedMarkdown(std::string_view text, MarkdownPreparation preparation);

// The document of a prepared text (images off) with single-"~" strikethroughs read as written.
// Off the main thread only (platform::MarkdownMainThreadError).
platform::MarkdownNodePtr documentOfPrepared(std::string_view prepared);

// preparedMarkdown, then documentOfPrepared.
platform::MarkdownNodePtr markdownDocument(std::string_view text, MarkdownPreparation preparation);

}  // namespace vorla::app
