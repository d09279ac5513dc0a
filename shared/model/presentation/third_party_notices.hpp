#pragma once
// The software-notices page: the plain-text notices resource parsed into display rows (title,
// introduction, section titles, library names, licence paragraphs and preformatted blocks).
// Never fails; any thread.

#include <boost/describe.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::model {

enum class ThirdPartyNoticeRowKind { TITLE, INTRO, SECTION_TITLE, LIBRARY, PARAGRAPH, PREFORMATTED };
BOOST_DESCRIBE_ENUM(ThirdPartyNoticeRowKind, TITLE, INTRO, SECTION_TITLE, LIBRARY, PARAGRAPH, PREFORMATTED)

struct ThirdPartyNoticeRow {
  using Kind = ThirdPartyNoticeRowKind;

  std::int32_t id = 0;  // position in the list, from 0
  Kind kind = Kind::TITLE;
  std::string text;  // never blank

  bool operator==(const ThirdPartyNoticeRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThirdPartyNoticeRow, (), (id, kind, text))

// The text format: a head (title line, then introduction blocks), then sections, each after a
// line of exactly 80 "=": a title line, library lines (optionally "• "), a line of exactly 80
// "-", then licence blocks separated by blank lines.
class ThirdPartyNotices {
 public:
  static const ThirdPartyNotices& shared();

  std::vector<ThirdPartyNoticeRow> rows(std::string_view text) const;

 private:
  ThirdPartyNotices() = default;
};

}  // namespace vorla::model
