/*
 * Checks the default follow options, the text form of each cause, and how the recording refresh
 * picks and calls the followers of a step when a test runs it by hand.
 */
#include <gtest/gtest.h>

#include "shared/account/status/recording_account_refresh.hpp"

namespace vorla::account::account_refresh_test {
namespace {

using space::AuthorityEventKind;

// Left unset, the joined choice depends on the kinds: with DEVICES given the follower joins the
// feed, with no kinds it does not. An explicit false wins even when kinds are given.
TEST(FollowOptionsTest, DefaultsFollowTheKindsActuallyGiven) {
  const FollowOptions plain;
  EXPECT_EQ(plain.step, RefreshStep::REPOS);
  EXPECT_TRUE(plain.onForeground);
  EXPECT_FALSE(plain.joinsFeed());
  EXPECT_TRUE((FollowOptions{RefreshStep::REPOS, true, {AuthorityEventKind::DEVICES}, std::nullopt}).joinsFeed());
  EXPECT_FALSE((FollowOptions{RefreshStep::REPOS, true, {AuthorityEventKind::DEVICES}, false}).joinsFeed());
}

TEST(RefreshCauseTest, TextForms) {
  EXPECT_EQ(toText(RefreshCause{refresh_cause::Foreground{}}), "Foreground");
  EXPECT_EQ(toText(RefreshCause{refresh_cause::Joined{}}), "Joined");
  EXPECT_EQ(toText(RefreshCause{refresh_cause::Changed{{AuthorityEventKind::LISTS}}}), "Changed(kinds=[LISTS])");
}

// Of the four runs two reach a follower. LISTS and DEVICES are narrowed to LISTS, the one kind
// asked for. The ACCOUNT follower declined foreground, and the REPOS follower names no kinds, so
// Joined passes it by.
TEST(RecordingAccountRefreshTest, RunsTheFollowersACauseConcerns) {
  RecordingAccountRefresh refresh;
  std::vector<std::string> calls;
  refresh.follow({RefreshStep::ACCOUNT, false, {AuthorityEventKind::LISTS, AuthorityEventKind::RUNNER}, std::nullopt},
                 [&](const std::string& account, const RefreshCause& cause) { calls.push_back(account + " " + toText(cause)); });
  refresh.follow({}, [&](const std::string& account, const RefreshCause& cause) { calls.push_back("repos " + toText(cause)); });

  refresh.run(RefreshStep::ACCOUNT, "a", refresh_cause::Changed{{AuthorityEventKind::LISTS, AuthorityEventKind::DEVICES}});
  refresh.run(RefreshStep::ACCOUNT, "a", refresh_cause::Foreground{});
  refresh.run(RefreshStep::REPOS, "a", refresh_cause::Joined{});
  refresh.run(RefreshStep::REPOS, "a", refresh_cause::Foreground{});
  EXPECT_EQ(calls, (std::vector<std::string>{"a Changed(kinds=[LISTS])", "repos Foreground"}));
}

}  // namespace
}  // namespace vorla::account::account_refresh_test
