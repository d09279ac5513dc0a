#include "platform/json/strict_parse.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform::json_detail {

// One character of secret JSON text. nlohmann's lexer keeps the raw characters of the current
// token in a std::vector of the input's character type and frees it unwiped; reading the text
// as these characters gives that vector the wiping allocator below.
struct SecretChar {
  unsigned char value = 0;
  constexpr SecretChar() = default;
  constexpr explicit SecretChar(unsigned long c) : value(static_cast<unsigned char>(c)) {}
  // The lexer reads characters through this conversion only.
  constexpr explicit operator unsigned long() const { return value; }
  // Only the lexer's quote of the last token in a failure message ("last read: ...") converts
  // characters back to text: it gets asterisks, so no message or its buffers hold the input.
  constexpr explicit operator unsigned char() const { return '*'; }
  constexpr explicit operator char() const { return '*'; }
  bool operator==(const SecretChar&) const = default;
};
static_assert(sizeof(SecretChar) == 1);

// Presents a text as SecretChar values.
class SecretCharIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = SecretChar;
  using difference_type = std::ptrdiff_t;
  using pointer = const SecretChar*;
  using reference = SecretChar;

  SecretCharIterator() = default;
  explicit SecretCharIterator(const char* at) : at_(at) {}
  SecretChar operator*() const { return SecretChar(static_cast<unsigned char>(*at_)); }
  SecretCharIterator& operator++() {
    ++at_;
    return *this;
  }
  SecretCharIterator operator++(int) {
    SecretCharIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const SecretCharIterator&) const = default;

 private:
  const char* at_ = nullptr;
};

}  // namespace platform::json_detail

// The lexer's buffer of raw characters is a std::vector with the default allocator; for
// SecretChar that allocator zeroes what it frees.
template <>
class std::allocator<platform::json_detail::SecretChar> {
 public:
  using value_type = platform::json_detail::SecretChar;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;

  constexpr allocator() noexcept = default;
  template <class U>
  constexpr allocator(const allocator<U>&) noexcept {}

  value_type* allocate(std::size_t n) { return static_cast<value_type*>(::operator new(n * sizeof(value_type))); }
  void deallocate(value_type* block, std::size_t n) noexcept {
    platform::bytes_detail::zeroMemory(block, n * sizeof(value_type));
    ::operator delete(block);
  }
  std::size_t max_size() const noexcept { return static_cast<std::size_t>(-1) / sizeof(value_type); }
  bool operator==(const allocator&) const noexcept { return true; }
};

namespace platform {
namespace {

// Builds the value as nlohmann's own DOM parser does, and checks each event on the way, so
// that a duplicate key is caught where it occurs (the DOM would silently keep one of them).
template <class J>
class StrictSaxBuilder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  // `quoteInput`: whether failure messages may quote the input ("last read: ...").
  StrictSaxBuilder(const StrictParseOptions& options, bool quoteInput) : options_(options), quoteInput_(quoteInput) {}

  J take() { return std::move(root_); }

  bool null() { return addValue(J(nullptr)); }
  bool boolean(bool value) { return addValue(J(value)); }
  bool number_integer(number_integer_t value) { return addValue(J(value)); }
  bool number_unsigned(number_unsigned_t value) { return addValue(J(value)); }
  // The number's text comes as a std::string from some readers.
  template <class Text>
  bool number_float(number_float_t value, const Text&) {
    return addValue(J(value));
  }
  bool string(string_t& value) { return addValue(J(std::move(value))); }
  bool binary(binary_t& value) { return addValue(J::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(J::object(), true); }
  bool start_array(std::size_t) { return open(J::array(), false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& text) {
    const std::string key(text.begin(), text.end());
    Frame& frame = frames_.back();
    if (!frame.keys.insert(key).second) {
      std::string path = appendJsonPointer(currentPath(), key);
      throw JsonError(JsonErrorKind::DuplicateKey, fmt::format("Duplicate key \"{}\" at {}", key, path), key,
                      path);
    }
    frame.currentKey = key;
    frame.hasPendingKey = true;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    if (isComplete_) {
      throw JsonError(JsonErrorKind::TrailingData,
                      fmt::format("Unexpected data after the JSON value at byte {}", position > 0 ? position - 1 : 0));
    }
    std::string_view detail = error.what();
    if (auto bracket = detail.find("] "); bracket != std::string_view::npos) detail.remove_prefix(bracket + 2);
    if (!quoteInput_) {
      if (auto quoted = detail.find("; last read:"); quoted != std::string_view::npos) detail = detail.substr(0, quoted);
      if (auto quoted = detail.find(" parsing '"); quoted != std::string_view::npos) detail = detail.substr(0, quoted + 8);
    }
    if (dynamic_cast<const nlohmann::detail::out_of_range*>(&error) != nullptr) {
      // A number too large for a double ("1e400").
      throw JsonError(JsonErrorKind::OutOfRange, fmt::format("Number out of range: {}", detail), {},
                      currentPath(true));
    }
    throw JsonError(JsonErrorKind::Syntax, fmt::format("Malformed JSON: {}", detail), {}, currentPath(true));
  }

 private:
  struct Frame {
    J* container;
    bool isObject;
    std::unordered_set<std::string> keys;
    std::string currentKey;
    bool hasPendingKey = false;  // a key was read and its value not yet placed
  };

  // Where the next value goes: the pointer to the innermost open container (plus the
  // pending key or array index when `withChild`).
  std::string currentPath(bool withChild = false) const {
    std::string path;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      bool isLast = i + 1 == frames_.size();
      const Frame& frame = frames_[i];
      if (isLast && (!withChild || (frame.isObject && !frame.hasPendingKey))) break;
      if (frame.isObject) {
        path = appendJsonPointer(path, frame.currentKey);
      } else {
        std::size_t index = frame.container->size() - (isLast ? 0 : 1);
        path = appendJsonPointer(path, std::to_string(index));
      }
    }
    return path;
  }

  J* place(J&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (options_.maxMembers && frame.container->size() >= *options_.maxMembers) {
      std::string path = currentPath();
      throw JsonError(JsonErrorKind::OutOfRange,
                      fmt::format("More than {} members at {}", *options_.maxMembers, path.empty() ? "/" : path), {},
                      path);
    }
    if (frame.isObject) {
      frame.hasPendingKey = false;
      auto& object = frame.container->template get_ref<typename J::object_t&>();
      string_t key(frame.currentKey.begin(), frame.currentKey.end());
      if constexpr (requires { object.emplace_back(std::move(key), std::move(value)); }) {
        // An insertion-ordered object looks keys up linearly; the key is known to be new (the
        // frame's set refused a repeat), so append it instead of searching for it.
        object.emplace_back(std::move(key), std::move(value));
        return &object.back().second;
      } else {
        J& slot = object[std::move(key)];
        slot = std::move(value);
        return &slot;
      }
    }
    frame.container->push_back(std::move(value));
    return &frame.container->back();
  }

  bool addValue(J&& value) {
    place(std::move(value));
    if (frames_.empty()) isComplete_ = true;
    return true;
  }

  bool open(J&& container, bool isObject) {
    if (options_.maxDepth && frames_.size() + 1 > *options_.maxDepth) {
      std::string path = currentPath(true);
      throw JsonError(JsonErrorKind::TooDeep,
                      fmt::format("JSON nested deeper than {} at {}", *options_.maxDepth, path), {}, path);
    }
    J* placed = place(std::move(container));
    frames_.push_back(Frame{placed, isObject, {}, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    if (frames_.empty()) isComplete_ = true;
    return true;
  }

  const StrictParseOptions& options_;
  bool quoteInput_;
  J root_;
  std::vector<Frame> frames_;
  bool isComplete_ = false;
};

template <class J>
J parseWith(std::string_view text, const StrictParseOptions& options) {
  StrictSaxBuilder<J> builder(options, true);
  J::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, /*strict=*/true,
               /*ignore_comments=*/false);
  return builder.take();
}

}  // namespace

OrderedJson parseStrict(std::string_view text, const StrictParseOptions& options) {
  return parseWith<OrderedJson>(text, options);
}

Json parseStrictUnordered(std::string_view text, const StrictParseOptions& options) {
  return parseWith<Json>(text, options);
}

SecretJson parseStrictSecret(std::string_view text, const StrictParseOptions& options) {
  StrictSaxBuilder<SecretJson> builder(options, false);
  SecretJson::sax_parse(json_detail::SecretCharIterator(text.data()),
                        json_detail::SecretCharIterator(text.data() + text.size()), &builder,
                        nlohmann::json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false);
  return builder.take();
}

template <JsonValue J>
void requireOnlyKeys(const J& value, std::span<const std::string_view> allowed) {
  if (!value.is_object()) {
    throw JsonError(JsonErrorKind::WrongType, fmt::format("Expected an object, found {}", value.type_name()));
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string key(it.key().begin(), it.key().end());
    if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) == allowed.end()) {
      throw JsonError(JsonErrorKind::UnknownKey, fmt::format("Unknown key \"{}\"", key), key,
                      appendJsonPointer("", key));
    }
  }
}

template void requireOnlyKeys<Json>(const Json&, std::span<const std::string_view>);
template void requireOnlyKeys<OrderedJson>(const OrderedJson&, std::span<const std::string_view>);
template void requireOnlyKeys<SecretJson>(const SecretJson&, std::span<const std::string_view>);

}  // namespace platform
