#pragma once
// The addresses of family invitations: the join page of the product's web site (its host is a
// build setting) and the app's own join address. A link is the bare address, or the address
// followed by "/" and a token path; a query or fragment after it does not matter.

#include <string>
#include <string_view>

#include "shared/model/web_site.hpp"

namespace vorla::family {

struct InvitationLinks {
  static inline const std::string WEB_BASE = model::webSiteUrl("/join");
  static constexpr std::string_view SCHEME_BASE = "vorla://join";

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
