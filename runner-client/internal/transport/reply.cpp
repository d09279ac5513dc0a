/*
 * Writes gateway replies as JSON and reads gateway requests with a small hand-written parser.
 * Encoding appends the fields that are set to one wiping buffer and leaves out the empty ones.
 * Decoding drives a Reader, a cursor that only moves forward, through one flat object with three
 * known keys, and gives nullopt at the first thing that does not fit. A request's body is left as
 * the text it arrived in, with its base64 undecoded.
 */
#include "runner-client/internal/transport/reply.hpp"

#include <cstring>

namespace vorla::runnerclient {

Reply errorReply(std::string word, std::string stage) {
  Reply reply;
  reply.error = std::move(word);
  reply.stage = std::move(stage);
  return reply;
}

namespace {
void append(SecretBytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
// At size 1 only the opening brace is there, so no comma is due. This holds for the top-level
// object alone.
void separate(SecretBytes& out) {
  if (out.size() > 1) out.push_back(',');
}
void appendNumbers(SecretBytes& out, const std::array<std::uint32_t, 3>& numbers) {
  append(out, "[");
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) append(out, ",");
    append(out, std::to_string(numbers[i]));
  }
  append(out, "]");
}
}  // namespace

SecretBytes encodeReply(const Reply& reply) {
  // A reply that carries its encoded form is returned as it is; its other fields are not looked
  // at.
  if (reply.encoded) return *reply.encoded;
  SecretBytes out;
  // Enough for a reply with only a body, so the buffer need not grow: 3 bytes reserve 20, and
  // {"body":"AAAA"} takes 15.
  out.reserve(reply.body ? reply.body->size() * 4 / 3 + 16 : 64);
  out.push_back('{');
  // A present but empty body is left out too, so a reply with nothing set encodes as {}.
  if (reply.body && !reply.body->empty()) {
    append(out, "\"body\":\"");
    appendBase64(out, *reply.body);
    append(out, "\"");
  }
  // Values are copied without escaping, so they must hold no quote, backslash or control
  // character.
  auto text = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    separate(out);
    append(out, "\"");
    append(out, key);
    append(out, "\":\"");
    append(out, value);
    append(out, "\"");
  };
  text("error", reply.error);
  text("stage", reply.stage);
  text("stream", reply.stream);
  if (reply.waiting) {
    separate(out);
    append(out, "\"waiting\":true");
  }
  if (reply.done) {
    separate(out);
    append(out, "\"done\":true");
  }
  if (reply.minimum) {
    separate(out);
    append(out, "\"minimum\":{\"ios\":");
    appendNumbers(out, reply.minimum->ios);
    append(out, ",\"android\":" + std::to_string(reply.minimum->android));
    // All zeros means no macOS minimum, and the key is left out.
    if (reply.minimum->macos != std::array<std::uint32_t, 3>{}) {
      append(out, ",\"macos\":");
      appendNumbers(out, reply.minimum->macos);
    }
    append(out, "}");
  }
  out.push_back('}');
  return out;
}

SecretBytes encodeReply(std::string_view error) { return encodeReply(errorReply(std::string(error))); }

namespace {

// Whether any of the eight bytes in `word` ends a run of plain string characters: a quote, a
// backslash or a control character. Exact: the zero-byte tests only err (in a higher byte)
// when a lower byte already matched.
inline bool endsRun(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // XOR turns a matching byte into zero. Subtracting one then sets its top bit, while & ~quote
  // drops bytes whose top bit was already set: 0x22 becomes 0, then 0xFF, and leaves 0x80.
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t zeroQuote = (quote - kOnes) & ~quote & kHigh;
  const std::uint64_t zeroBackslash = (backslash - kOnes) & ~backslash & kHigh;
  // A byte under 0x20 wraps and gains its top bit, as in 0x0A - 0x20 = 0xEA. & ~word drops bytes
  // from 0x80 up, so UTF-8 text does not end a run.
  const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHigh;
  return (zeroQuote | zeroBackslash | control) != 0;
}

// Refers to text it does not own, which must outlive it. at_ never passes the end, so size minus
// at_ cannot wrap. take and literal leave the position alone when they fail; after a failed string
// it may stand anywhere, and the caller must give up.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> text) : text_(text) {}

  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool atEnd() const { return at_ >= text_.size(); }
  // -1 equals no byte, so take fails at the end of the text.
  int peek() const { return atEnd() ? -1 : text_[at_]; }
  bool take(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++at_;
    return true;
  }
  // Matches a prefix only: "nullx" passes here and fails at the next sign the caller expects.
  bool literal(std::string_view word) {
    if (text_.size() - at_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (text_[at_ + i] != static_cast<unsigned char>(word[i])) return false;
    at_ += word.size();
    return true;
  }

  // A JSON string into `out` (escapes decoded); false when it is not one.
  template <typename Out>
  bool string(Out& out) {
    // Appends to out, so callers clear it first; on failure part of the string may be left there.
    if (!take('"')) return false;
    while (!atEnd()) {
      // Plain characters are copied a run at a time: a relay body is thousands of them. The
      // run is found eight bytes at a time, then byte by byte in the word that ends it.
      std::size_t run = at_;
      for (std::uint64_t word = 0; run + 8 <= text_.size(); run += 8) {
        // Copied with memcpy because run need not be aligned for a 64-bit read.
        std::memcpy(&word, text_.data() + run, 8);
        if (endsRun(word)) break;
      }
      while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' && text_[run] >= 0x20) ++run;
      if (run > at_) {
        out.insert(out.end(), text_.begin() + at_, text_.begin() + run);
        at_ = run;
        if (atEnd()) return false;
      }
      std::uint8_t c = text_[at_++];
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out.push_back(static_cast<typename Out::value_type>(c));
        continue;
      }
      if (atEnd()) return false;
      std::uint8_t e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half without its partner
            // is refused, since UTF-8 has no form for it.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

 private:
  bool hex4(std::uint32_t& value) {
    if (text_.size() - at_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= c - '0';
      else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
      else return false;
    }
    return true;
  }
  template <typename Out>
  static void utf8(Out& out, std::uint32_t cp) {
    using V = typename Out::value_type;
    // The ranges pick the shortest form: 0x20AC takes three bytes, E2 82 AC.
    if (cp < 0x80) {
      out.push_back(static_cast<V>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<V>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<V>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<V>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<V>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<V>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<V>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<V>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<V>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<V>(0x80 | (cp & 0x3F)));
    }
  }

  std::span<const std::uint8_t> text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<GatewayRequest> decodeRequest(std::span<const std::uint8_t> text) {
  Reader in(text);
  GatewayRequest request;
  in.skipSpace();
  // A bare null gives a request with no field set, just as {} does.
  if (in.literal("null")) {
    in.skipSpace();
    return in.atEnd() ? std::optional(std::move(request)) : std::nullopt;
  }
  if (!in.take('{')) return std::nullopt;
  in.skipSpace();
  if (!in.take('}')) {
    for (;;) {
      in.skipSpace();
      std::string key;
      // Keys are compared after their escapes are decoded. A key must follow each comma, so a
      // trailing comma is refused.
      if (!in.string(key)) return std::nullopt;
      in.skipSpace();
      if (!in.take(':')) return std::nullopt;
      in.skipSpace();
      // A later duplicate replaces the earlier value, as the decoding of the other side does.
      if (in.literal("null")) {
        // null empties a known field; an unknown key is refused whatever its value.
        if (key == "endpoint") request.endpoint.clear();
        else if (key == "operation") request.operation.clear();
        else if (key == "body") request.body.clear();
        else return std::nullopt;
      } else if (key == "endpoint") {
        request.endpoint.clear();
        if (!in.string(request.endpoint)) return std::nullopt;
      } else if (key == "operation") {
        request.operation.clear();
        if (!in.string(request.operation)) return std::nullopt;
      } else if (key == "body") {
        request.body.clear();
        if (!in.string(request.body)) return std::nullopt;
      } else {
        return std::nullopt;
      }
      in.skipSpace();
      if (in.take('}')) break;
      if (!in.take(',')) return std::nullopt;
    }
  }
  in.skipSpace();
  // Anything but white space after the object refuses the whole request.
  if (!in.atEnd()) return std::nullopt;
  return request;
}

}  // namespace vorla::runnerclient
