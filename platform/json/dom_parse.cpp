/*
 * Parses text into a DOM through nlohmann's SAX interface, with a builder that intercepts the
 * error callback. Both public functions share one template, so the two value types fail alike.
 */
#include "platform/json/dom_parse.hpp"

#include <string>
#include <type_traits>

namespace platform {
namespace {

// The DOM builder, with its refusal of an out-of-range number turned into a parse_error at the
// same byte.
template <class J>
class DomBuilder : public nlohmann::detail::json_sax_dom_parser<J> {
 public:
  // With true, the base builder throws on malformed text instead of only marking the result as
  // discarded.
  explicit DomBuilder(J& root) : nlohmann::detail::json_sax_dom_parser<J>(root, true) {}

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& lastToken, const Exception& error) {
    if constexpr (std::is_same_v<Exception, nlohmann::detail::out_of_range>) {
      std::string detail = error.what();
      // Drops the library's own prefix, so "[json.exception.out_of_range.406] number overflow"
      // goes on as "number overflow" and the new exception adds its own.
      if (auto bracket = detail.find("] "); bracket != std::string::npos) detail.erase(0, bracket + 2);
      throw J::parse_error::create(101, position, "syntax error while parsing value - " + detail, nullptr);
    }
    return nlohmann::detail::json_sax_dom_parser<J>::parse_error(position, lastToken, error);
  }
};

template <class J>
J parseWith(std::string_view text) {
  J root;
  DomBuilder<J> builder(root);
  J::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, /*strict=*/true,
               /*ignore_comments=*/false);
  return root;
}

}  // namespace

Json parseDom(std::string_view text) { return parseWith<Json>(text); }
OrderedJson parseOrderedDom(std::string_view text) { return parseWith<OrderedJson>(text); }

}  // namespace platform
