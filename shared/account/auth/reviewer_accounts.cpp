/*
 * Turns a comma-separated list into a set of trimmed, lower-cased addresses and folds each
 * looked-up address the same way, so neither case nor surrounding blanks decide a match.
 */
#include "shared/account/auth/reviewer_accounts.hpp"

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/whitespace.hpp"

#ifndef VORLA_REVIEWER_EMAIL_ADDRESSES
#define VORLA_REVIEWER_EMAIL_ADDRESSES "app-review@vorla.ai,app-review-2@vorla.ai"
#endif

namespace vorla::account {

ReviewerAccounts ReviewerAccounts::of(std::string_view commaSeparated) {
  ReviewerAccounts accounts;
  while (!commaSeparated.empty()) {
    auto comma = commaSeparated.find(',');
    auto item = platform::toLowerCase(platform::trim(commaSeparated.substr(0, comma)));
    // Empty items are dropped: " A,,b" gives the set a and b, and the missing comma after b ends
    // the loop.
    if (!item.empty()) accounts.addresses.insert(item);
    if (comma == std::string_view::npos) break;
    commaSeparated.remove_prefix(comma + 1);
  }
  return accounts;
}

const ReviewerAccounts& ReviewerAccounts::instance() {
  static const ReviewerAccounts accounts = of(VORLA_REVIEWER_EMAIL_ADDRESSES);
  return accounts;
}

bool ReviewerAccounts::isReviewerEmail(std::string_view email) const {
  return addresses.contains(platform::toLowerCase(platform::trim(email)));
}

}  // namespace vorla::account
