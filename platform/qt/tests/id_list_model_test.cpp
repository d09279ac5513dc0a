/*
 * Feeds IdListModel whole lists through apply and single rows through replaceAt and keepAt, then
 * checks the rows read back, the signals sent and how often a derived role was computed. Old and
 * new rows are matched by the key that a function passed to the model returns, so a row can move
 * or change without being removed and inserted again. Spies counts the signals by kind, and its
 * total shows that nothing extra was sent. Steps within a test build on the list and the counts
 * left by earlier steps, so their order matters.
 */
#include "platform/qt/id_list_model.hpp"

#include <gtest/gtest.h>

#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <boost/describe.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace sample {
struct Item {
  std::string id;
  std::string title;
  int votes = 0;
  // Lets apply tell an unchanged record from a changed one under the same key without converting
  // it.
  bool operator==(const Item&) const = default;
};
// The described fields become roles in this order, ahead of the derived ones: id is the first role
// and "label" comes three after it.
BOOST_DESCRIBE_STRUCT(Item, (), (id, title, votes))

// A record without equality: every apply converts every row.
struct Plain {
  std::string id;
  int votes = 0;
};
BOOST_DESCRIBE_STRUCT(Plain, (), (id, votes))
}  // namespace sample

namespace platform::id_list_model_test {
namespace {

using sample::Item;
using sample::Plain;

// Items numbered from first to first + count - 1. A negative start works: rows(-50, 50, "new")
// gives new-50 to new-1, keys that cannot meet those of the "row" items.
std::vector<Item> rows(int first, int count, const std::string& prefix = "row") {
  std::vector<Item> items;
  for (int i = first; i < first + count; ++i) items.push_back({prefix + std::to_string(i), "Title " + std::to_string(i), i});
  return items;
}

// Every signal the model sends, by kind.
struct Spies {
  // A spy counts from its construction on, so the tests make this after the first apply to keep
  // the initial fill out of the counts.
  explicit Spies(QAbstractItemModel* model)
      : changed(model, &QAbstractItemModel::dataChanged),
        inserted(model, &QAbstractItemModel::rowsInserted),
        removed(model, &QAbstractItemModel::rowsRemoved),
        moved(model, &QAbstractItemModel::rowsMoved),
        reset(model, &QAbstractItemModel::modelReset),
        layout(model, &QAbstractItemModel::layoutChanged) {}
  int total() const {
    return static_cast<int>(changed.count() + inserted.count() + removed.count() + moved.count() + reset.count() +
                            layout.count());
  }
  QSignalSpy changed, inserted, removed, moved, reset, layout;
};

class IdListModelTest : public ::testing::Test {
 protected:
  IdListModel<Item> model{[](const Item& item) { return item.id; },
                          {{"label", [](const Item& item) { return QVariant(QString::fromStdString(item.title + "!")); }}}};

  // Looks a role number up by its name; a name that is not there gives 0, the default of
  // QHash::key.
  int role(const char* name) const { return model.roleNames().key(name); }
  QString idAt(int row) const { return model.data(model.index(row), role("id")).toString(); }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row) out.push_back(idAt(row).toStdString());
    return out;
  }
};

TEST_F(IdListModelTest, RolesAreTheFieldsThenTheDerivedOnes) {
  model.apply(rows(0, 2));
  EXPECT_EQ(model.roleNames().value(KeyedRowModel::firstRole()), "id");
  EXPECT_EQ(model.roleNames().value(KeyedRowModel::firstRole() + 3), "label");
  EXPECT_EQ(model.data(model.index(1), role("votes")).toInt(), 1);
  EXPECT_EQ(model.data(model.index(1), role("label")).toString(), "Title 1!");
  // Row 5 lies outside the two rows: the answer is an invalid QVariant.
  EXPECT_FALSE(model.data(model.index(5), role("id")).isValid());
}

TEST_F(IdListModelTest, OneChangedRowOfTwoThousandGivesOneDataChangedForItsRoles) {
  auto items = rows(0, 2000);
  model.apply(items);
  Spies spies(&model);
  items[1234].votes = -1;
  model.apply(items);
  // A total of 1 rules out a reset or a remove and insert of the row, either of which would make a
  // view rebuild delegates.
  ASSERT_EQ(spies.total(), 1);
  ASSERT_EQ(spies.changed.count(), 1);
  const auto arguments = spies.changed.first();
  EXPECT_EQ(arguments[0].toModelIndex().row(), 1234);
  EXPECT_EQ(arguments[1].toModelIndex().row(), 1234);
  // The record's label is derived from the title alone and comes out equal, so votes is the one
  // role named.
  EXPECT_EQ(arguments[2].value<QList<int>>(), QList<int>{role("votes")});

  model.apply(items);  // equal list
  EXPECT_EQ(spies.total(), 1);
}

TEST_F(IdListModelTest, APrependedPageIsOneInsertAndPersistentIndexesFollow) {
  model.apply(rows(0, 2000));
  QPersistentModelIndex tracked(model.index(10));
  Spies spies(&model);
  auto items = rows(-50, 50, "new");
  auto old = rows(0, 2000);
  items.insert(items.end(), old.begin(), old.end());
  model.apply(items);
  ASSERT_EQ(spies.total(), 1);
  ASSERT_EQ(spies.inserted.count(), 1);
  EXPECT_EQ(spies.inserted.first()[1].toInt(), 0);
  EXPECT_EQ(spies.inserted.first()[2].toInt(), 49);
  // Fifty rows inserted above row 10 push it to row 60. Qt moves a persistent index only if the
  // model announces the insert through its begin and end calls.
  EXPECT_EQ(tracked.row(), 60);
  EXPECT_EQ(idAt(60), "row10");
  EXPECT_EQ(model.count(), 2050);

  auto appended = items;
  auto more = rows(2000, 50);
  appended.insert(appended.end(), more.begin(), more.end());
  model.apply(appended);
  ASSERT_EQ(spies.inserted.count(), 2);
  // The list held 2050 rows, so the 50 appended ones take 2050 to 2099, again as one range.
  EXPECT_EQ(spies.inserted.last()[1].toInt(), 2050);
  EXPECT_EQ(spies.inserted.last()[2].toInt(), 2099);
  EXPECT_EQ(spies.total(), 2);
}

TEST_F(IdListModelTest, RowsSharingAKeyAllShow) {
  model.apply({{"a", "first", 1}, {"a", "second", 2}, {"b", "third", 3}});
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.data(model.index(1), role("title")).toString(), "second");
  Spies spies(&model);
  // Only the second "a" changes, from 2 votes to 20. It is matched with the second "a" of the old
  // list, so one dataChanged is enough.
  model.apply({{"a", "first", 1}, {"a", "second", 20}, {"b", "third", 3}});
  EXPECT_EQ(spies.total(), 1);
  EXPECT_EQ(spies.changed.count(), 1);
  model.apply({{"a", "first", 1}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
}

TEST_F(IdListModelTest, RemovalsMovesAndInsertsReachTheNewList) {
  struct Case {
    std::vector<std::string> from, to;
  };
  // In turn: a reversal, the first row to the end, the last row to the front, removals mixed with
  // new and reordered rows, emptying, filling, and a repeated key whose count grows from two to
  // three.
  const Case cases[] = {
      {{"a", "b", "c", "d"}, {"d", "c", "b", "a"}},
      {{"a", "b", "c", "d"}, {"b", "c", "d", "a"}},
      {{"a", "b", "c", "d"}, {"d", "a", "b", "c"}},
      {{"a", "b", "c", "d"}, {"x", "c", "y", "a"}},
      {{"a", "b", "c"}, {}},
      {{}, {"a", "b"}},
      {{"a", "a", "b"}, {"b", "a", "a", "a"}},
  };
  for (const auto& c : cases) {
    auto make = [](const std::vector<std::string>& keys) {
      std::vector<Item> items;
      for (const auto& key : keys) items.push_back({key, key, 0});
      return items;
    };
    model.apply(make(c.from));
    Spies spies(&model);
    model.apply(make(c.to));
    EXPECT_EQ(ids(), c.to);
    // A reset would also lead to the right ids, so the comparison above cannot tell it from
    // row-wise changes.
    EXPECT_EQ(spies.reset.count(), 0);
  }

  // Shuffled lists of a hundred rows, with some dropped and some new: the model always ends
  // equal to the list it was given, row for row, whether handed as a vector or as a shared list
  // that shares its unchanged rows with the one before.
  std::mt19937 random(7);
  auto current = rows(0, 100);
  model.apply(current);
  SharedVector<Item> shared;
  for (int round = 0; round < 50; ++round) {
    auto next = current;
    std::shuffle(next.begin(), next.end(), random);
    next.resize(next.size() - random() % 10);
    // Each round has its own block of ten numbers and uses at most nine: round 3 starts at row1030
    // and ends at row1038 at the latest. New keys therefore never meet old ones.
    auto fresh = rows(1000 + round * 10, static_cast<int>(random() % 10));
    // The + 1 allows a place after the last row and keeps the divisor above zero for an empty
    // list.
    next.insert(next.begin() + static_cast<long>(random() % (next.size() + 1)), fresh.begin(), fresh.end());
    if (!next.empty()) next[random() % next.size()].votes += 1;
    if (round % 2 == 0) {
      model.apply(next);
    } else {
      // The list shared from is that of the last odd round, two rounds back; in round 1 it is
      // still empty and there is nothing to share.
      shared = sharingUnchanged(shared, next, [](const Item& item) { return item.id; });
      model.apply(shared);
    }
    // The records and the converted values that data() returns are kept separately, so both are
    // compared with the list.
    ASSERT_EQ(model.records(), next);
    std::vector<std::string> expected;
    for (const auto& item : next) expected.push_back(item.id);
    ASSERT_EQ(ids(), expected) << "round " << round;
    for (int row = 0; row < model.rowCount(); ++row) {
      ASSERT_EQ(model.data(model.index(row), role("votes")).toInt(), next[static_cast<std::size_t>(row)].votes);
    }
    current = next;
  }
}

TEST(IdListModelConversions, OnlyRecordsThatDifferFromTheLastUnderTheirKeyAreConvertedAgain) {
  // Counts the runs of the label function. They happen within apply, not in data(): five rows give
  // 5 before anything is read.
  int conversions = 0;
  IdListModel<Item> counted{[](const Item& item) { return item.id; },
                            {{"label", [&](const Item& item) {
                                ++conversions;
                                return QVariant(QString::fromStdString(item.title));
                              }}}};
  const int label = counted.roleNames().key("label");
  auto items = rows(0, 5);
  counted.apply(items);
  EXPECT_EQ(conversions, 5);

  items[3].title = "Changed";
  counted.apply(items);
  EXPECT_EQ(conversions, 6);
  EXPECT_EQ(counted.data(counted.index(3), label).toString(), "Changed");
  EXPECT_EQ(counted.data(counted.index(2), label).toString(), "Title 2");

  // Rows that only changed places keep their converted values and read right.
  std::swap(items[0], items[4]);
  counted.apply(items);
  EXPECT_EQ(conversions, 6);
  EXPECT_EQ(counted.data(counted.index(0), label).toString(), "Title 4");
  EXPECT_EQ(counted.data(counted.index(4), label).toString(), "Title 0");

  // One row that changes and moves to the top: one move, one dataChanged, one conversion.
  Spies spies(&counted);
  items[3].title = "Newest";
  // Brings row 3 to the top and shifts rows 0 to 2 down by one; row 4 stays.
  std::rotate(items.begin(), items.begin() + 3, items.begin() + 4);
  counted.apply(items);
  EXPECT_EQ(conversions, 7);
  EXPECT_EQ(spies.moved.count(), 1);
  ASSERT_EQ(spies.changed.count(), 1);
  // The change is reported at row 0, where the row stands after its move, not at its old row 3.
  EXPECT_EQ(spies.changed.first()[0].toModelIndex().row(), 0);
  EXPECT_EQ(spies.total(), 2);
  EXPECT_EQ(counted.data(counted.index(0), label).toString(), "Newest");

  // From a const list the same holds.
  const auto same = items;
  counted.apply(same);
  EXPECT_EQ(conversions, 7);

  // A row replaced in place: converted and signalled alone; another key there changes nothing.
  items[2].title = "In place";
  EXPECT_TRUE(counted.replaceAt(2, items[2]));
  EXPECT_EQ(conversions, 8);
  EXPECT_EQ(spies.changed.count(), 2);
  EXPECT_EQ(spies.changed.last()[0].toModelIndex().row(), 2);
  EXPECT_EQ(counted.data(counted.index(2), label).toString(), "In place");
  EXPECT_TRUE(counted.replaceAt(2, items[2]));  // equal: nothing to do
  EXPECT_EQ(spies.changed.count(), 2);
  // Row 1 holds a record with another key and row 9 does not exist: both calls return false and
  // leave records, signals and conversions as they were.
  EXPECT_FALSE(counted.replaceAt(1, items[2]));
  EXPECT_FALSE(counted.replaceAt(9, items[2]));
  EXPECT_EQ(conversions, 8);
  EXPECT_EQ(counted.records(), items);
  EXPECT_EQ(spies.total(), 3);

  // A shared list whose rows are the last ones but for one changed and moved: the same.
  auto shared = sharingUnchanged(counted.records(), items, [](const Item& item) { return item.id; });
  counted.apply(shared);
  EXPECT_EQ(spies.total(), 3);
  items[1].votes = 9;
  std::rotate(items.begin(), items.begin() + 1, items.begin() + 2);
  // Row 1 gets 9 votes and moves to the top: one more conversion (9), one more move (2) and one
  // more dataChanged (3), so the total goes from 3 to 5.
  counted.apply(sharingUnchanged(shared, items, [](const Item& item) { return item.id; }));
  EXPECT_EQ(conversions, 9);
  EXPECT_EQ(spies.moved.count(), 2);
  EXPECT_EQ(spies.changed.count(), 3);
  EXPECT_EQ(spies.changed.last()[0].toModelIndex().row(), 0);
  EXPECT_EQ(spies.total(), 5);
  EXPECT_EQ(counted.records(), items);

  // A row replaced while someone holds the records keeps their copy as it was.
  const auto held = counted.records();
  auto replaced = items[4];
  replaced.title = "Replaced";
  EXPECT_TRUE(counted.replaceAt(4, replaced));
  // The local items still has the old row 4, so held must equal it although the model now shows
  // "Replaced".
  EXPECT_EQ(held, items);
  EXPECT_EQ(counted.records()[4], replaced);
  EXPECT_EQ(counted.data(counted.index(4), label).toString(), "Replaced");

  // An equal record in another object takes the row's place, neither converted nor signalled; a
  // different record, or a row that is not there, is refused.
  const auto kept = counted.records();
  const int converted = conversions;
  const int signalled = spies.total();
  EXPECT_TRUE(counted.keepAt(4, replaced));
  // After keepAt the model holds another object at row 4 than kept does, with equal contents; row
  // 3 is still the same object in both.
  EXPECT_FALSE(counted.records().sharesValueAt(4, kept, 4));
  EXPECT_TRUE(counted.records().sharesValueAt(3, kept, 3));
  // This is the record from before the replacement, with the same key but another title.
  EXPECT_FALSE(counted.keepAt(4, items[4]));
  EXPECT_FALSE(counted.keepAt(9, replaced));
  EXPECT_EQ(counted.records(), kept);
  EXPECT_EQ(conversions, converted);
  EXPECT_EQ(spies.total(), signalled);

  IdListModel<Plain> plain{[](const Plain& item) { return item.id; }};
  std::vector<Plain> plainRows{{"a", 1}, {"b", 2}};
  plain.apply(plainRows);
  QSignalSpy changed(&plain, &QAbstractItemModel::dataChanged);
  plainRows[1].votes = 3;
  plain.apply(plainRows);
  // Without equality row 0 is converted again too, but its values come out the same, so only row 1
  // is signalled.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(plain.data(plain.index(1), plain.roleNames().key("votes")).toInt(), 3);
}

}  // namespace
}  // namespace platform::id_list_model_test
