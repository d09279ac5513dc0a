#include "platform/rtf/rtf_reader.hpp"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/utf16.hpp"

namespace platform {
namespace {

// One entry per open brace. A new group starts as a copy of its parent and is dropped at its
// closing brace, so changes made inside never leak out.
struct GroupState {
  bool skip = false;
  int fallbackCount = 1;  // \ucN: characters that follow a \u as its fallback
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct ConverterDeleter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

class Reader {
 public:
  explicit Reader(std::string_view rtf) : rtf_(rtf) {}

  // Input that ends with groups still open is not refused; the text gathered so far is returned.
  std::optional<std::string> read() {
    if (rtf_.substr(0, 5) != "{\\rtf") return std::nullopt;
    std::vector<GroupState> groups;
    std::size_t pos = 0;
    while (pos < rtf_.size()) {
      char c = rtf_[pos];
      // The fallback of a \u ends with its group: a brace is never part of it, and the text
      // after it is the document's own.
      if (c == '{' || c == '}') fallbackLeft_ = 0;
      if (c == '{') {
        // With the limit at 1000, the 1001st brace open at the same time ends the read without a
        // result.
        if (groups.size() >= RTF_MAX_GROUP_DEPTH) return std::nullopt;
        // Copying the parent makes skip hold for everything nested inside a left-out destination.
        groups.push_back(groups.empty() ? GroupState{} : groups.back());
        ++pos;
        // "{\*\name ...}": a destination a reader may ignore.
        if (rtf_.substr(pos, 2) == "\\*") {
          groups.back().skip = true;
          pos += 2;
        }
        continue;
      }
      if (groups.empty()) break;  // text after the document's group
      GroupState& group = groups.back();
      if (c == '}') {
        groups.pop_back();
        ++pos;
        if (groups.empty()) break;
        continue;
      }
      if (c == '\\') {
        pos = controlAt(pos, group);
        continue;
      }
      ++pos;
      // Raw line ends in the source are not text. They are passed over before the fallback check,
      // so they do not use up a fallback character.
      if (c == '\r' || c == '\n') continue;
      if (skipFallback(group)) continue;
      if (!group.skip) pending_ += c;
    }
    flush();
    // A high surrogate still held here never got its low half.
    if (highSurrogate_) out_ += u'\uFFFD';
    return fromUtf16(out_);
  }

 private:
  // A fallback character after \uN is dropped.
  bool skipFallback(GroupState&) {
    if (fallbackLeft_ > 0) {
      --fallbackLeft_;
      return true;
    }
    return false;
  }

  void emit(std::u16string_view text, const GroupState& group) {
    if (group.skip) return;
    flush();
    if (highSurrogate_) {
      out_ += u'\uFFFD';
      highSurrogate_ = false;
    }
    out_ += text;
  }

  void emitUnit(char16_t unit, const GroupState& group) {
    if (group.skip) return;
    flush();
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (low && highSurrogate_) {
      out_ += pendingHigh_;
      out_ += unit;
      highSurrogate_ = false;
      return;
    }
    if (highSurrogate_) out_ += u'\uFFFD';
    highSurrogate_ = false;
    if (high) {
      highSurrogate_ = true;
      pendingHigh_ = unit;
    } else if (low) {
      out_ += u'\uFFFD';
    } else {
      out_ += unit;
    }
  }

  // Bytes of the document's code page, decoded together so that multi-byte code pages work.
  void flush() {
    if (pending_.empty()) return;
    if (highSurrogate_) {
      out_ += u'\uFFFD';
      highSurrogate_ = false;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open(("windows-" + std::to_string(codePage_)).c_str(), &status));
    // A code page number ICU has no converter for falls back to windows-1252.
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      converter.reset(ucnv_open("windows-1252", &status));
    }
    if (U_SUCCESS(status)) {
      // Room for two UTF-16 units per byte and a little over; the resize below cuts it to the
      // length really decoded.
      std::u16string decoded(pending_.size() * 2 + 4, u'\0');
      int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(decoded.data()),
                                     static_cast<int32_t>(decoded.size()), pending_.data(),
                                     static_cast<int32_t>(pending_.size()), &status);
      if (U_SUCCESS(status)) {
        decoded.resize(static_cast<std::size_t>(length));
        out_ += decoded;
      } else {
        out_ += toUtf16(pending_);
      }
    }
    pending_.clear();
  }

  // Reads the control at the backslash at pos and returns the position after it. The result is
  // always beyond pos, so the loop in read() moves forward even on malformed input.
  std::size_t controlAt(std::size_t pos, GroupState& group) {
    std::size_t next = pos + 1;
    if (next >= rtf_.size()) return next;
    char c = rtf_[next];
    if (!isLetter(c)) {
      // A control symbol.
      if (c == '\'') {
        int high = next + 1 < rtf_.size() ? hexValue(rtf_[next + 1]) : -1;
        int low = next + 2 < rtf_.size() ? hexValue(rtf_[next + 2]) : -1;
        // Without two hex digits only the backslash and quote are dropped: \'zz leaves "zz" to be
        // read as plain text.
        if (high < 0 || low < 0) return next + 1;
        // The fallback is counted first, so that it is used up in skipped groups too. The byte
        // waits in pending_ because it may be just half of a multi-byte character.
        if (!skipFallback(group) && !group.skip) {
          if (highSurrogate_) {
            out_ += u'\uFFFD';
            highSurrogate_ = false;
          }
          pending_ += static_cast<char>(high * 16 + low);
        }
        return next + 3;
      }
      // A whole control symbol counts as one fallback character.
      if (skipFallback(group)) return next + 1;
      switch (c) {
        case '\\': emit(u"\\", group); break;
        case '{': emit(u"{", group); break;
        case '}': emit(u"}", group); break;
        case '~': emit(u"\u00A0", group); break;
        case '_': emit(u"\u2011", group); break;
        case '\n':
        // A backslash before CR LF gives one line break: the CR is handled here and the LF is then
        // passed over in read().
        case '\r': emit(u"\n", group); break;
        default: break;  // \- (optional hyphen) and others give nothing
      }
      return next + 1;
    }
    std::size_t end = next;
    while (end < rtf_.size() && isLetter(rtf_[end])) ++end;
    std::string_view word = rtf_.substr(next, end - next);
    std::optional<std::int64_t> parameter;
    std::size_t numberStart = end;
    bool negative = false;
    // A minus belongs to the word only when a digit follows; otherwise it stays in the text.
    if (end < rtf_.size() && rtf_[end] == '-' && end + 1 < rtf_.size() && isDigit(rtf_[end + 1])) {
      negative = true;
      ++end;
    }
    if (end < rtf_.size() && isDigit(rtf_[end])) {
      std::int64_t value = 0;
      while (end < rtf_.size() && isDigit(rtf_[end])) {
        // Digits past the ninth significant one are consumed but ignored, so a parameter stays
        // within 999999999 and fits the int used for the code page.
        if (value < 100000000) value = value * 10 + (rtf_[end] - '0');
        ++end;
      }
      parameter = negative ? -value : value;
    } else {
      end = numberStart;
    }
    // One space ends a control word and is part of it, so "\tab B" gives a tab and "B". A second
    // space would be text.
    if (end < rtf_.size() && rtf_[end] == ' ') ++end;
    word_(word, parameter, group);
    return end;
  }

  // The words handled before the fallback check take effect even where a fallback is expected.
  // Other words, known or not, count as one fallback character and are then dropped.
  void word_(std::string_view word, std::optional<std::int64_t> parameter, GroupState& group) {
    if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict") {
      group.skip = true;
      return;
    }
    if (word == "ansicpg" && parameter) {
      // Bytes gathered so far belong to the old code page and must be decoded before it changes.
      flush();
      codePage_ = static_cast<int>(*parameter);
      return;
    }
    if (word == "uc" && parameter) {
      group.fallbackCount = static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(*parameter, 16)));
      return;
    }
    if (word == "u" && parameter) {
      std::int64_t value = *parameter;
      // Units above 32767 are written as negative numbers: -10179 + 65536 = 55357, or 0xD83D, a
      // high surrogate.
      if (value < 0) value += 65536;
      if (value >= 0 && value <= 0xFFFF) emitUnit(static_cast<char16_t>(value), group);
      // Set even when the unit was out of range or skipped, since its fallback still follows in
      // the input.
      fallbackLeft_ = group.fallbackCount;
      return;
    }
    if (skipFallback(group)) return;
    if (word == "par" || word == "line") emit(u"\n", group);
    else if (word == "tab") emit(u"\t", group);
    else if (word == "emdash") emit(u"\u2014", group);
    else if (word == "endash") emit(u"\u2013", group);
    else if (word == "lquote") emit(u"\u2018", group);
    else if (word == "rquote") emit(u"\u2019", group);
    else if (word == "ldblquote") emit(u"\u201C", group);
    else if (word == "rdblquote") emit(u"\u201D", group);
    else if (word == "bullet") emit(u"\u2022", group);
  }

  std::string_view rtf_;
  std::u16string out_;
  std::string pending_;
  int codePage_ = 1252;
  int fallbackLeft_ = 0;
  bool highSurrogate_ = false;
  char16_t pendingHigh_ = 0;
};

}  // namespace

std::optional<std::string> rtfToPlainText(std::string_view rtf) { return Reader(rtf).read(); }

}  // namespace platform
