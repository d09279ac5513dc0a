#pragma once
// The addresses of family invitations: the join page of the product's web site (its host is a
// build setting) and the app's own join address. A link is the bare address, or the address
// followed by "/" and a token path; a query or fragment after it does not matter.
//
// An invitation link is a base, "#v1." and a 64-character token: the URL-safe base64 (no
// padding) of the invitation id's 16 bytes followed by the 32-byte link secret. Everything
// here is header-only, so the flows use it without linking the family library. A link carries
// a secret: it is never logged, and every buffer that held the secret is zeroed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/bytes.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"
#include "shared/model/web_site.hpp"

namespace vorla::family {

// An invitation id (canonical UUID text) and its 32-byte link secret. The secret is a private
// copy, handed out as a fresh copy each time; the text form never shows either field.
class InvitationLink {
 public:
  static constexpr std::size_t SECRET_BYTES = 32;

  // IllegalArgumentError "Failed requirement." unless the secret has 32 bytes.
  InvitationLink(std::string invitationId, platform::ByteView secret) : invitationId_(std::move(invitationId)) {
    if (secret.size() != SECRET_BYTES) throw platform::IllegalArgumentError();
    secret_.assign(secret.begin(), secret.end());
  }
  InvitationLink(const InvitationLink& other) : invitationId_(other.invitationId_), secret_(other.secret_) {}
  InvitationLink& operator=(const InvitationLink& other) {
    if (this != &other) {
      invitationId_ = other.invitationId_;
      platform::wipe(secret_);
      secret_ = other.secret_;
    }
    return *this;
  }
  ~InvitationLink() { platform::wipe(secret_); }

  const std::string& invitationId() const noexcept { return invitationId_; }
  // A fresh copy: the caller zeroes it when done.
  platform::Bytes secret() const { return secret_; }

  bool operator==(const InvitationLink& other) const {
    return invitationId_ == other.invitationId_ && platform::constantTimeEquals(secret_, other.secret_);
  }
  std::string toText() const { return "InvitationLink(REDACTED)"; }

 private:
  std::string invitationId_;
  platform::Bytes secret_;
};

struct InvitationLinks {
  static inline const std::string WEB_BASE = model::webSiteUrl("/join");
  static constexpr std::string_view SCHEME_BASE = "vorla://join";
  static constexpr std::string_view VERSION_TAG = "v1.";
  static constexpr std::size_t TOKEN_CHARS = 64;

  // The web form of the link. Fails as uuidToBytes for an id that is not UUID text.
  static std::string format(const InvitationLink& link) {
    platform::Bytes token = model::uuidToBytes(link.invitationId());
    platform::Bytes secret = link.secret();
    token.insert(token.end(), secret.begin(), secret.end());
    platform::wipe(secret);
    std::string text = platform::toBase64Url(token, platform::Base64Padding::Without);
    platform::wipe(token);
    std::string out = WEB_BASE + "#" + std::string(VERSION_TAG) + text;
    platform::wipe(text);
    return out;
  }

  // The link a web-form or app-form text carries, or none for anything else. Only the
  // canonical encoding of 48 bytes is accepted. Never fails.
  static std::optional<InvitationLink> parse(std::string_view raw) noexcept {
    try {
      const std::size_t hash = raw.find('#');
      if (hash == std::string_view::npos || raw.find('#', hash + 1) != std::string_view::npos) return std::nullopt;
      const std::string_view base = raw.substr(0, hash);
      if (base != WEB_BASE && base != SCHEME_BASE) return std::nullopt;
      std::string_view fragment = raw.substr(hash + 1);
      if (!fragment.starts_with(VERSION_TAG)) return std::nullopt;
      const std::string_view token = fragment.substr(VERSION_TAG.size());
      if (token.size() != TOKEN_CHARS) return std::nullopt;
      for (char c : token) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return std::nullopt;
      }
      std::optional<platform::Bytes> decoded = platform::tryFromBase64Url(token, platform::Base64Padding::Without);
      if (!decoded) return std::nullopt;
      struct Wipe {
        platform::Bytes& bytes;
        ~Wipe() { platform::wipe(bytes); }
      } wipeDecoded{*decoded};
      if (decoded->size() != 16 + InvitationLink::SECRET_BYTES) return std::nullopt;
      std::string again = platform::toBase64Url(*decoded, platform::Base64Padding::Without);
      const bool canonical = again == token;
      platform::wipe(again);
      if (!canonical) return std::nullopt;
      const platform::ByteView bytes(*decoded);
      return InvitationLink(model::uuidFromBytes(bytes.subspan(0, 16)), bytes.subspan(16));
    } catch (...) {
      return std::nullopt;
    }
  }

  static bool isJoinLink(std::string_view url) {
    std::string_view address = url.substr(0, url.find('#'));
    address = address.substr(0, address.find('?'));
    return startsJoin(address, WEB_BASE) || startsJoin(address, SCHEME_BASE);
  }

 private:
  static bool startsJoin(std::string_view address, std::string_view base) {
    if (!address.starts_with(base)) return false;
    return address.size() == base.size() || address[base.size()] == '/';
  }
};

}  // namespace vorla::family

template <>
struct std::hash<vorla::family::InvitationLink> {
  std::size_t operator()(const vorla::family::InvitationLink& link) const noexcept {
    return std::hash<std::string>()(link.invitationId());
  }
};
