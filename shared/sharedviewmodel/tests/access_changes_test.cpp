/*
 * Drives AccessChangesSource through in-memory fakes and checks its two jobs: load, which turns
 * stored notices into account and family lists, and showToasts, which announces new ones. Besides
 * the results, the tests look at what the source asked its helpers, since needless label and name
 * lookups count as failures here. The fixture collects toast messages in a vector in place of
 * showing them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "shared/sharedviewmodel/settings/access_changes.hpp"
#include "shared/sharedviewmodel/tests/access_change_fakes.hpp"

namespace vorla::sharedviewmodel::access_changes_test {
namespace {

using family::NoticeChange;
using testing_support::accessNotice;

// Reduces items to their ids, so one comparison covers both membership and order.
std::vector<std::string> ids(const std::vector<AccessChangeItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

class AccessChangesTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing_support::FakeNoticeLists> lists = std::make_shared<testing_support::FakeNoticeLists>();
  std::shared_ptr<testing_support::FakeOwnLabels> labels = std::make_shared<testing_support::FakeOwnLabels>();
  std::shared_ptr<testing_support::FakeMemberNames> names = std::make_shared<testing_support::FakeMemberNames>();
  std::vector<std::string> toasts;
  // Declared last because it is built from the fields above and its callback writes to `toasts`;
  // as the last field it is also destroyed first.
  AccessChangesSource source{lists, labels, names, [this](const std::string& message) { toasts.push_back(message); }};
};

// With nothing stored there is no key or account to resolve, so neither labels nor names may be
// asked.
TEST_F(AccessChangesTest, NoNoticesLoadTwoEmptyListsAndAskNothingElse) {
  EXPECT_EQ(source.load("me"), AccessChanges{});
  EXPECT_EQ(labels->asked, 0);
  EXPECT_TRUE(names->asked.empty());
  source.showToasts("me");
  EXPECT_TRUE(toasts.empty());
}

TEST_F(AccessChangesTest, LoadSplitsNamesAndSortsTheHistory) {
  auto conflict = accessNotice("conflict", NoticeChange::CONFLICT_FAMILY, 500);
  auto join = accessNotice("join", NoticeChange::MEMBER_ADD, 300, "ann", "bob");
  join.inviterAccount = "ivy";  // named by no notice: never looked up
  auto started = accessNotice("start", NoticeChange::FAMILY_STARTED, 300, "me");
  auto device = accessNotice("device", NoticeChange::DEVICE_ADD, 300, "me");
  device.subjectKeyId = "k1";
  device.seen = true;
  // Another member's personal host has no sentence, so this notice appears in neither list below.
  auto hostOfAnother = accessNotice("host", NoticeChange::RUNNER_PERSONAL_SET, 200, "ann");
  lists->stored = {conflict, join, started, device, hostOfAnother};
  labels->devices.put("k1", family::ProvenOwnDevice{"Work laptop", family::DeviceFormFactor::COMPUTER});
  // \"bob\" is left out, so the signer of the join has to fall back to \"a family member\".
  names->known = {{"ann", "Ann"}};

  const auto changes = source.load("me");
  // \"ann\" is the subject of two notices but is looked up once; \"bob\" is asked for even though
  // no name is found.
  EXPECT_EQ(names->asked, (std::vector<std::string>{"ann", "bob"}));
  // The family conflict heads both lists, the only notice here to appear twice.
  EXPECT_EQ(ids(changes.account), (std::vector<std::string>{"conflict", "device"}));
  EXPECT_EQ(ids(changes.family), (std::vector<std::string>{"conflict", "join", "start"}));
  // The conflict once; the start below the join of the same millisecond; equal times keep the
  // account item first.
  EXPECT_EQ(ids(changes.all()), (std::vector<std::string>{"conflict", "device", "join", "start"}));
  // Four distinct items less the device, which is already seen, leave 3; the conflict counts once
  // although both lists hold it.
  EXPECT_EQ(changes.unseenCount(), 3);
  EXPECT_EQ(changes.family[1].text, "Ann joined the family (invited by a family member)");
  EXPECT_TRUE(changes.account[0].warning);
  EXPECT_EQ(changes.account[1].text, "Work laptop was added to your account by a device");
  EXPECT_EQ(changes.account[1].deviceFormFactor, family::DeviceFormFactor::COMPUTER);
  EXPECT_EQ(changes.account[1].kind, AccessChangeKind::DEVICE);
  EXPECT_TRUE(changes.family[2].startsFamily);

  // With no other family item a start keeps its own time.
  AccessChanges alone{{changes.account[1]}, {changes.family[2]}};
  // Moves the start from 300 to 400, later than the device at 300, so newest first must now put it
  // on top.
  alone.family[0].observedAtMs = 400;
  EXPECT_EQ(ids(alone.all()), (std::vector<std::string>{"start", "device"}));
}

TEST_F(AccessChangesTest, NewNoticesToastOldestFirstWithOneSummary) {
  struct Case {
    int notices;
    std::vector<std::string> expected;
  };
  // At most three notices are spelled out and the rest are summed up: 7 leave 4, 4 leave 1 with
  // the singular \"change\", and 2 leave no summary line.
  const std::vector<Case> cases = {
      {7, {"n0", "n1", "n2", "and 4 more access changes"}},
      {4, {"n0", "n1", "n2", "and 1 more access change"}},
      {2, {"n0", "n1"}},
  };
  for (const auto& c : cases) {
    // The cases share one fixture, so notices and toasts of the previous case have to go first.
    lists->stored.clear();
    toasts.clear();
    // Newest first, as the repository keeps them; each names its member, which toasts never show.
    for (int i = c.notices - 1; i >= 0; --i) {
      lists->stored.push_back(accessNotice("n" + std::to_string(i), NoticeChange::DEVICE_ADD, i, "ann"));
    }
    names->known = {{"ann", "Ann"}};
    source.showToasts("me");
    std::vector<std::string> expected;
    for (const auto& line : c.expected) {
      // Turns the placeholders into the real text: a line of two characters starting with n, such
      // as \"n0\", is a notice, while the summary starts with \"and\". Ids beyond n9 would not
      // match.
      expected.push_back(line.rfind('n', 0) == 0 && line.size() == 2 ? "A family member added a device" : line);
    }
    EXPECT_EQ(toasts, expected) << c.notices;
    toasts.clear();
    source.showToasts("me");  // the fourth and later are never toasted afterwards
    EXPECT_TRUE(toasts.empty()) << c.notices;
  }
  // Checked after all cases: a name was available each time, yet showing toasts never looked one
  // up.
  EXPECT_TRUE(names->asked.empty());
}

}  // namespace
}  // namespace vorla::sharedviewmodel::access_changes_test
