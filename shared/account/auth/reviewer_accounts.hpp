#pragma once
// The app-review accounts: their reviewers cannot read the mailbox a code goes to, so no code
// is mailed to them and their typed code is exchanged by the review sign-in function.

#include <set>
#include <string>
#include <string_view>

namespace vorla::account {

struct ReviewerAccounts {
  // Lower case.
  std::set<std::string> addresses;

  // The build setting VORLA_REVIEWER_EMAIL_ADDRESSES (comma-separated).
  static const ReviewerAccounts& instance();
  static ReviewerAccounts of(std::string_view commaSeparated);

  // Trimmed and lower-cased, then looked up.
  bool isReviewerEmail(std::string_view email) const;
};

}  // namespace vorla::account
