// The directory's text built entry by entry is the codec's text of the whole directory, through
// a sequence of directories where entries stay, change in any field, move, leave and repeat.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/space/cache/cache_json.hpp"
#include "shared/space/cache/directory_text.hpp"

namespace vorla::space::directory_text_test {
namespace {

// The access that the directories here start from. Its personal space and family must both be set:
// entryOf reads the first, and the step that shares an entry dereferences the second.
const ConversationHistoryAccess kAccess{"a1000000-0000-4000-8000-000000000001",
                                        "b2000000-0000-4000-8000-000000000002",
                                        "f3000000-0000-4000-8000-000000000003"};

// The number becomes the last twelve hex digits of the id, so entryOf(7) cannot share an id with
// the entries 0 to 3 of directoryOf(4).
SpaceConversationEntry entryOf(int n) {
  SpaceConversationEntry entry;
  entry.row.id = fmt::format("c5000000-0000-4000-8000-{:012x}", n);
  entry.row.name = fmt::format("Conversation {}", n);
  entry.row.createdAt = "2026-01-01T00:00:00Z";
  entry.row.lastActivityAt = "2026-01-02T00:00:00.250Z";
  entry.spaceId = kAccess.personalSpaceId;
  return entry;
}

SpaceConversationDirectory directoryOf(int count) {
  SpaceConversationDirectory directory{kAccess, {}, false};
  for (int n = 0; n < count; ++n) directory.entries.push_back(entryOf(n));
  return directory;
}

// The steps build on each other: one directory is changed in place, and one DirectoryText sees
// each result. Text wrongly kept from an earlier step would therefore show up as a difference from
// the codec's.
TEST(DirectoryTextTest, IsTheCodecsTextThroughEveryKindOfChange) {
  using Change = std::function<void(SpaceConversationDirectory&)>;
  // The order matters. For example, the step that resets a field needs the one before it to have
  // set that field, and the erase and insert steps shift the indexes that later steps use.
  const std::vector<std::pair<const char*, Change>> steps = {
      {"four entries", [](auto& d) { d = directoryOf(4); }},
      {"the same again", [](auto&) {}},
      {"a name", [](auto& d) { d.entries[1].row.name = "Quote \" back \\ tab \t é 😀 \x01"; }},
      {"not UTF-8", [](auto& d) { d.entries[2].row.name = "\xff written as a replacement"; }},
      {"a pin", [](auto& d) { d.entries[2].row.pinnedAt = "2026-01-03T00:00:00Z"; }},
      {"notes", [](auto& d) { d.entries[0].row.noteIds = {"n1", "n2"}; }},
      {"a turn", [](auto& d) { d.entries[3].row.turnState = model::ThreadTurnState::AWAITING_REVIEW; }},
      {"row flags", [](auto& d) { d.entries[3].row.turnIsMine = d.entries[0].row.titleFollows = true; }},
      {"a revision", [](auto& d) { d.entries[2].row.revision = 9; }},
      {"entry fields",
       [](auto& d) {
         d.entries[1].title = "Generated";
         d.entries[1].renamed = false;
         d.entries[1].recordRevision = 3;
         d.entries[1].labelsRevision = 4;
       }},
      {"a field back to absent", [](auto& d) { d.entries[1].renamed.reset(); }},
      {"shared",
       [](auto& d) {
         d.entries[0].shared = d.entries[0].row.isShared = true;
         d.entries[0].spaceId = *kAccess.familyId;
       }},
      {"moved", [](auto& d) { std::swap(d.entries[0], d.entries[3]); }},
      {"one left", [](auto& d) { d.entries.erase(d.entries.begin() + 1); }},
      {"one added first", [](auto& d) { d.entries.insert(d.entries.begin(), entryOf(7)); }},
      {"an id listed twice", [](auto& d) {
         // The list is 7, 3, 2, 0 by now, and a copy of 7 goes to the end under another name. Two
         // entries then share an id but not their text, so an id alone cannot tell which text
         // belongs where.
         d.entries.push_back(d.entries[0]);
         d.entries.back().row.name = "Twin";
       }},
      {"another access", [](auto& d) { d.access.familyId.reset(); }},
      {"none", [](auto& d) { d.entries.clear(); }},
      {"four again", [](auto& d) { d.entries = directoryOf(4).entries; }},
  };
  // Declared outside the loop so that it carries its state from step to step; a new object per
  // step would leave nothing to reuse and prove nothing about changes.
  DirectoryText text;
  SpaceConversationDirectory directory;
  for (const auto& [step, change] : steps) {
    change(directory);
    EXPECT_EQ(text.of(directory), cacheRecordJson().encodeToString(directory)) << step;
  }
}

}  // namespace
}  // namespace vorla::space::directory_text_test
