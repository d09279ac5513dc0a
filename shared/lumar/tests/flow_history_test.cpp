/*
 * Checks FlowHistory as an immutable value: push(), popTo() and moveTo() return a new history and
 * leave the old one alone. Visits keep their ids through each change, while a real change brings a
 * new revision and a call that changes nothing returns an equal history. Ids and revisions come in
 * the form of newFlowId(), which isCanonicalV4() checks character by character.
 */
#include "shared/lumar/flowcoordinator/flow_history.hpp"

#include <gtest/gtest.h>

#include <set>

#include "shared/lumar/flowcoordinator/flow_id.hpp"

namespace lumar::flow_history_test {
namespace {

using History = FlowHistory<std::string>;

// Accepts 32 lower-case hex digits and four dashes, 36 characters in all. Index 14 holds the
// version digit 4. Index 19 holds the variant, whose two top bits are 10, which leaves 8, 9, a and
// b. The length is checked first, so the fixed indexes stay in range.
bool isCanonicalV4(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
}

TEST(FlowId, CanonicalLowerCaseVersionFourAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = newFlowId();
    ASSERT_TRUE(isCanonicalV4(id)) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so a single repeated id would make it smaller than 1000.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(FlowHistory, PushAppendsWithFreshIds) {
  History empty;
  EXPECT_TRUE(isCanonicalV4(empty.revision));
  History one = empty.push("a");
  ASSERT_EQ(one.visits.size(), 1u);
  EXPECT_EQ(one.visits[0].step, "a");
  EXPECT_NE(one.revision, empty.revision);
  EXPECT_NE(one.visits[0].id, one.revision);
  EXPECT_TRUE(empty.visits.empty());  // values never change

  History two = one.push("b");
  EXPECT_EQ(two.steps(), (std::vector<std::string>{"a", "b"}));
  // The earlier visit is carried over with its id, so an id taken before a push stays valid after
  // it.
  EXPECT_EQ(two.visits[0], one.visits[0]);
  EXPECT_NE(two.visits[1].id, two.visits[0].id);
  EXPECT_EQ(two.current()->step, "b");
  EXPECT_EQ(two.previous()->step, "a");
}

TEST(FlowHistory, CurrentPreviousAndIsCurrent) {
  History empty;
  EXPECT_EQ(empty.current(), std::nullopt);
  EXPECT_EQ(empty.previous(), std::nullopt);
  EXPECT_FALSE(empty.isCurrent(""));
  // The revision is an id too, but it names the history and not a visit.
  EXPECT_FALSE(empty.isCurrent(empty.revision));

  History one = empty.push("a");
  EXPECT_EQ(one.previous(), std::nullopt);
  EXPECT_TRUE(one.isCurrent(one.visits[0].id));
  History two = one.push("b");
  EXPECT_FALSE(two.isCurrent(two.visits[0].id));
  EXPECT_TRUE(two.isCurrent(two.visits[1].id));
  EXPECT_FALSE(two.isCurrent("unknown"));
}

TEST(FlowHistory, PopTo) {
  History three = History{}.push("a").push("b").push("c");

  // The current visit or an unknown id: the same history, same revision.
  EXPECT_EQ(three.popTo(three.visits[2].id), three);
  EXPECT_EQ(three.popTo("no such visit"), three);

  History first = three.popTo(three.visits[0].id);
  ASSERT_EQ(first.visits.size(), 1u);
  EXPECT_EQ(first.visits[0], three.visits[0]);
  // The cut is a change, so it gets a new revision although the visit that remains is the old one.
  EXPECT_NE(first.revision, three.revision);

  History middle = three.popTo(three.visits[1].id);
  EXPECT_EQ(middle.steps(), (std::vector<std::string>{"a", "b"}));

  History empty;
  EXPECT_EQ(empty.popTo("x"), empty);
}

TEST(FlowHistory, MoveTo) {
  // The step "a" stands at index 0 and index 2. moveTo("a") takes index 2, keeps three visits and
  // drops only "c".
  History history = History{}.push("a").push("b").push("a").push("c");

  EXPECT_EQ(history.moveTo("c"), history);  // already current

  // A step seen twice cuts back to its later visit.
  History back = history.moveTo("a");
  EXPECT_EQ(back.steps(), (std::vector<std::string>{"a", "b", "a"}));
  // The visit is reused, not pushed again, so its id stays the same.
  EXPECT_EQ(back.visits[2].id, history.visits[2].id);
  EXPECT_NE(back.revision, history.revision);

  History forward = history.moveTo("d");
  EXPECT_EQ(forward.steps(), (std::vector<std::string>{"a", "b", "a", "c", "d"}));
  EXPECT_NE(forward.revision, history.revision);
}

TEST(FlowHistory, AbsentStepsEqualOnlyEachOther) {
  using Optional = FlowHistory<std::optional<std::string>>;
  // An absent step is a step like any other. Moving to nullopt finds index 0 and leaves one visit,
  // while "b" is not found and makes three. In the last case "a" does not match nullopt, so it is
  // appended as the second.
  Optional history = Optional{}.push(std::nullopt).push("a");
  Optional back = history.moveTo(std::nullopt);
  ASSERT_EQ(back.visits.size(), 1u);
  EXPECT_EQ(back.visits[0].step, std::nullopt);
  EXPECT_EQ(history.moveTo(std::string("b")).visits.size(), 3u);
  EXPECT_EQ(Optional{}.push("a").moveTo(std::nullopt).visits.size(), 2u);
}

TEST(FlowHistory, Restore) {
  History empty = History::restore({});
  EXPECT_TRUE(empty.visits.empty());
  EXPECT_TRUE(isCanonicalV4(empty.revision));
  EXPECT_NE(empty.revision, History::restore({}).revision);

  History same = History::restore({"x", "x", "x"});
  ASSERT_EQ(same.visits.size(), 3u);
  std::set<std::string> ids;
  for (const auto& visit : same.visits) ids.insert(visit.id);
  ids.insert(same.revision);
  // Three visit ids and the revision: equal steps still get separate ids.
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(same.steps(), (std::vector<std::string>{"x", "x", "x"}));
}

TEST(FlowHistory, EqualityAndTextForm) {
  // Fixed ids in place of generated ones, so that equality and the printed text can be compared
  // exactly.
  History a{{{"s", "id-1"}}, "rev-1"};
  EXPECT_EQ(a, (History{{{"s", "id-1"}}, "rev-1"}));
  EXPECT_NE(a, (History{{{"s", "id-1"}}, "rev-2"}));
  EXPECT_EQ(platform::toText(a), "FlowHistory(visits=[FlowVisit(step=s, id=id-1)], revision=rev-1)");
}

}  // namespace
}  // namespace lumar::flow_history_test
