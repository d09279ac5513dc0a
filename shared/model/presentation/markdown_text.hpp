#pragma once
// Rewrites of a reply's Markdown before it is rendered: images replaced by their alternative
// text, then bare web addresses and phone numbers turned into links (and links whose brackets
// arrived backslash-escaped restored). Code is never touched. Pure, never fail (a regular
// expression error returns the input unchanged); any thread.

#include <string>
#include <string_view>

namespace vorla::model {

// Every "![alt](target)" outside "```" fences becomes its trimmed alternative text; an image
// without one disappears, leaving one separating blank or tab where it had one on each side.
std::string stripMarkdownImages(std::string_view text);

// Outside code regions: escaped links restored, bare addresses as "<https://...>" autolinks,
// phone numbers of 7 to 15 digits as "[number](tel:+digits)". Existing links, inline code and
// angle-bracket spans stay as they are.
std::string linkifyMarkdown(std::string_view text);

// linkifyMarkdown(stripMarkdownImages(text)), with the text checked and converted for the
// patterns once.
std::string stripImagesAndLinkifyMarkdown(std::string_view text);

}  // namespace vorla::model
