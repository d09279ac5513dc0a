/*
 * Arranges note rows into the sections of the home feed. sections() reads the home document line
 * by line into a Reading, which resolves note tags to rows and closes a section at each heading;
 * the result is pruned and set between the suggested and the unplaced rows. held() instead starts
 * from a layout already on screen and refreshes its rows, so that they keep their places. The
 * indexes and keys view strings and rows of the caller's arguments, which must therefore stay
 * unchanged during a call. HomeLayout itself holds only the heading pattern.
 */
#include "shared/sharedviewmodel/notes/home_layout.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/sharedviewmodel/notes/note_markdown.hpp"
#include "shared/sharedviewmodel/notes/page_note_body.hpp"
#include "shared/sharedviewmodel/notes/page_text.hpp"
#include "shared/sharedviewmodel/notes/text_lines.hpp"

namespace vorla::sharedviewmodel {
namespace {

// Rows by row id; a later row with the same id replaces an earlier one. The keys view `ids`.
struct RowIndex {
  std::vector<std::string> ids;  // of each row, in order
  std::unordered_map<std::string_view, const NoteRow*> byId;

  explicit RowIndex(const std::vector<NoteRow>& rows) {
    ids.reserve(rows.size());
    // All ids are stored before the first key is made: growing the vector later could move the
    // strings and leave the keys dangling. Copying an index would likewise leave the copy's keys
    // viewing the source's ids.
    for (const NoteRow& row : rows) ids.push_back(row.id());
    byId.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) byId[ids[i]] = &rows[i];
  }

  const NoteRow* find(std::string_view id) const {
    const auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
  }
};

// A row id as its two parts, viewing strings that outlive the layout call.
struct RowKey {
  std::string_view spaceId;
  std::string_view objectId;
  bool operator==(const RowKey&) const = default;
};
struct RowKeyHash {
  std::size_t operator()(const RowKey& key) const {
    const std::hash<std::string_view> hash;
    // The factor makes the order of the parts count, so that swapping space and object normally
    // gives another hash.
    return hash(key.spaceId) * 31 + hash(key.objectId);
  }
};
using RowsByKey = std::unordered_map<RowKey, const NoteRow*, RowKeyHash>;
using RowKeys = std::unordered_set<RowKey, RowKeyHash>;

// For the sections around the home ones, which have no heading or intro; without rows there is no
// section at all.
std::optional<FeedSection> closingSection(std::string_view id, std::vector<NoteRow> rows, bool followsHome) {
  if (rows.empty()) return std::nullopt;
  return FeedSection{std::string(id), std::nullopt, std::nullopt, std::move(rows), false, followsHome};
}

// A section is kept with rows, or as a level-2 heading over subsections of which one has rows.
std::vector<FeedSection> pruned(std::vector<FeedSection> sections) {
  // Marked first and moved afterwards, since the look ahead needs the rows of later sections
  // intact. With an empty heading A over subsections A1 (empty) and A2 (one row), A and A2 stay
  // and A1 goes. An intro alone does not keep a section.
  std::vector<bool> keep(sections.size(), false);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const FeedSection& section = sections[i];
    if (!section.rows.empty()) {
      keep[i] = true;
    } else if (section.heading && !section.isSubsection) {
      // The look ahead ends at the next section that is not a subsection, so rows under another
      // level-2 heading don't count.
      for (std::size_t j = i + 1; j < sections.size() && sections[j].isSubsection; ++j) {
        if (!sections[j].rows.empty()) {
          keep[i] = true;
          break;
        }
      }
    }
  }
  std::vector<FeedSection> kept;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(sections[i]));
  }
  return kept;
}

// The suggested section, the home sections and the unplaced section, in this order.
std::vector<FeedSection> assembled(std::vector<NoteRow> suggested, std::vector<FeedSection> home,
                                   std::vector<NoteRow> unplaced) {
  std::vector<FeedSection> result;
  // Tells the unplaced section whether any home section stands before it; suggestions alone don't
  // count.
  const bool followsHome = !home.empty();
  if (auto section = closingSection(FeedSection::SUGGESTED_ID, std::move(suggested), false)) {
    result.push_back(std::move(*section));
  }
  for (FeedSection& section : home) result.push_back(std::move(section));
  if (auto section = closingSection(FeedSection::UNPLACED_ID, std::move(unplaced), followsHome)) {
    result.push_back(std::move(*section));
  }
  return result;
}

std::unordered_set<std::string> rowIdsOf(const std::vector<FeedSection>& sections) {
  std::unordered_set<std::string> ids;
  for (const FeedSection& section : sections) {
    for (const NoteRow& row : section.rows) ids.insert(row.id());
  }
  return ids;
}

// The working state of one layout.
struct Reading {
  const std::map<std::string, std::string>& moved;
  const RowsByKey& rows;
  const std::vector<note::NoteRecord>& notes;
  // Object id to the first and last of its notes; `nextOfObject` chains them in notes order.
  std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> notesByObject;
  std::vector<std::size_t> nextOfObject;
  RowKeys placed;
  std::vector<FeedSection> sections;
  std::optional<std::string> heading;
  std::vector<std::string> intro;
  std::vector<NoteRow> sectionRows;
  bool isSubsection = false;

  // The note with that object id: in `spaceId` when one is, else the first held, else the first.
  const note::NoteRecord* resolve(const std::string& objectId, const std::string* spaceId) const {
    const auto found = notesByObject.find(objectId);
    if (found == notesByObject.end()) return nullptr;
    const std::size_t first = found->second.first;
    const auto firstWhere = [&](const auto& accepts) -> const note::NoteRecord* {
      for (std::size_t i = first; i != kNone; i = nextOfObject[i]) {
        if (accepts(notes[i])) return &notes[i];
      }
      return nullptr;
    };
    if (spaceId) {
      if (const auto* inSpace = firstWhere([&](const note::NoteRecord& n) { return n.spaceId == *spaceId; })) {
        return inSpace;
      }
    }
    if (const auto* held = firstWhere([](const note::NoteRecord& n) { return n.payload.state == note::NoteState::HELD; })) {
      return held;
    }
    return &notes[first];
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void indexNotes() {
    // For notes with object ids x, y, x the map holds x as (0, 2) and y as (1, 1), and
    // nextOfObject is 2, kNone, kNone. resolve() walks this chain, so it must be built before the
    // first place().
    nextOfObject.assign(notes.size(), kNone);
    notesByObject.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      const auto [entry, added] = notesByObject.try_emplace(notes[i].objectId, i, i);
      if (!added) {
        nextOfObject[entry->second.second] = i;
        entry->second.second = i;
      }
    }
  }

  // Follows merges and moves to a held note with a row, and places it once.
  void place(const std::string& objectId) {
    const note::NoteRecord* current = resolve(objectId, nullptr);
    RowKeys visited;
    while (current) {
      const RowKey key{current->spaceId, current->objectId};
      if (current->payload.state == note::NoteState::HELD) {
        // A held note ends the walk even when it has no row. The insertion into `placed` lets the
        // first mention win: a note tagged under two headings shows only under the first.
        const auto row = rows.find(key);
        if (row != rows.end() && placed.insert(key).second) sectionRows.push_back(*row->second);
        return;
      }
      // Merges and moves can form a circle, such as x merged into y and y into x; meeting a note a
      // second time ends the walk with nothing placed.
      if (!visited.insert(key).second) return;
      const note::NoteRecord* next = nullptr;
      // The merge target is sought in the note's own space first. The move table is asked only
      // when there is no merge or its target isn't among the notes; when neither leads on,
      // `current` becomes null and the tag places nothing.
      if (current->payload.mergedInto) next = resolve(*current->payload.mergedInto, &current->spaceId);
      if (!next) {
        const auto copy = moved.find(current->objectId);
        if (copy != moved.end()) next = resolve(copy->second, nullptr);
      }
      current = next;
    }
  }

  // Stores what has been gathered since the last heading, if anything, and resets it for the next
  // section.
  void close() {
    std::optional<std::string> text = joinPendingText(intro);
    if (heading || text || !sectionRows.empty()) {
      // The number counts the sections stored so far, before pruning, so the ids in the result may
      // have gaps: home-0, home-2.
      sections.push_back(FeedSection{"home-" + std::to_string(sections.size()), std::move(heading), std::move(text),
                                     std::move(sectionRows), isSubsection, false});
    }
    // A moved-from optional still holds a value; without this reset the next section would appear
    // to have a heading.
    heading = std::nullopt;
    isSubsection = false;
    intro.clear();
    sectionRows.clear();
  }
};

std::string lowerCase(std::string_view text) {
  // A byte of 0x80 or more means text beyond ASCII, which needs the platform's case mapping; plain
  // ASCII takes the cheap loop below.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return platform::toLowerCase(text);
  }
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A self-closing "Note" tag with the one attribute "id": its value in lower case. The form the
// assistant writes, `<Note id="…"/>`, is read without the tag expressions, which give it the
// same reading.
std::optional<std::string> noteLineId(std::string_view trimmed) {
  if (!beginsWithTag(trimmed)) return std::nullopt;
  constexpr std::string_view start = "<Note id=\"";
  constexpr std::string_view end = "\"/>";
  // The length check keeps the two ends from sharing a quote: `<Note id="/>` has 12 characters and
  // passes both the start and the end test, but 13 are needed.
  if (trimmed.size() >= start.size() + end.size() && trimmed.starts_with(start) && trimmed.ends_with(end)) {
    const std::string_view value = trimmed.substr(start.size(), trimmed.size() - start.size() - end.size());
    // A quote inside means more than one attribute or an odd form, which is left to the full tag
    // parser.
    if (value.find('"') == std::string_view::npos) return lowerCase(value);
  }
  const std::optional<PageTag> tag = PageTag::parse(trimmed);
  if (!tag || tag->name != HomeLayout::NOTE_TAG || tag->words || tag->attributes.size() != 1) return std::nullopt;
  const auto id = tag->attributes.find(std::string(HomeLayout::NOTE_ID_ATTRIBUTE));
  if (id == tag->attributes.end()) return std::nullopt;
  return lowerCase(id->second);
}

// The rows in feed order, as pointers into their list.
std::vector<const NoteRow*> feedOrdered(std::vector<const NoteRow*> rows) {
  // Pinned rows come first and, within both groups, new ones before the others; the stable sort
  // keeps the given order among equals. Plain A, new B, pinned C and pinned new D become D, C, B,
  // A.
  std::stable_sort(rows.begin(), rows.end(), [](const NoteRow* a, const NoteRow* b) {
    if (a->isPinned != b->isPinned) return a->isPinned;
    return a->isNew && !b->isNew;
  });
  return rows;
}

// arrangeFeed over pointers.
std::vector<const NoteRow*> arranged(const std::optional<std::vector<std::string>>& shown,
                                     const std::vector<const NoteRow*>& rows) {
  std::vector<const NoteRow*> ordered = feedOrdered(rows);
  if (!shown) return ordered;

  std::vector<std::string> ids;
  ids.reserve(ordered.size());
  std::unordered_map<std::string_view, std::size_t> rowAt;
  for (const NoteRow* row : ordered) ids.push_back(row->id());
  for (std::size_t i = 0; i < ordered.size(); ++i) rowAt.emplace(ids[i], i);
  // The result order as indexes into `ordered`.
  std::vector<std::size_t> order;
  order.reserve(ordered.size());
  std::unordered_set<std::string_view> inOrder;
  // Rows already shown keep their shown order; ids that have no row any more, and repeated ids,
  // are skipped.
  for (const std::string& id : *shown) {
    const auto at = rowAt.find(id);
    if (at != rowAt.end() && inOrder.insert(ids[at->second]).second) order.push_back(at->second);
  }
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (inOrder.contains(ids[i])) continue;
    auto insertAt = order.begin();
    // A row not shown before goes right after its nearest predecessor in feed order that is
    // already placed, or to the front when there is none. With feed order a, b, c, d and c, a
    // shown, b follows a and d follows c: c, d, a, b. An empty `shown` thus gives plain feed
    // order.
    for (std::size_t back = i; back-- > 0;) {
      if (!inOrder.contains(ids[back])) continue;
      insertAt = std::find_if(order.begin(), order.end(), [&](std::size_t index) { return ids[index] == ids[back]; }) + 1;
      break;
    }
    order.insert(insertAt, i);
    // Newly placed rows serve as anchors too, so a run of new rows keeps its feed order. Of rows
    // with the same id only the first is placed.
    inOrder.insert(ids[i]);
  }
  std::vector<const NoteRow*> result;
  result.reserve(order.size());
  for (std::size_t index : order) result.push_back(ordered[index]);
  return result;
}

std::vector<NoteRow> copied(const std::vector<const NoteRow*>& rows) {
  std::vector<NoteRow> copies;
  copies.reserve(rows.size());
  for (const NoteRow* row : rows) copies.push_back(*row);
  return copies;
}

// Ordering works on pointers so that whole rows are copied only once, by copied(), when the order
// is final. The pointers last only as long as `rows` does.
std::vector<const NoteRow*> pointers(const std::vector<NoteRow>& rows) {
  std::vector<const NoteRow*> all;
  all.reserve(rows.size());
  for (const NoteRow& row : rows) all.push_back(&row);
  return all;
}

}  // namespace

std::optional<std::string> FeedSection::introSpokenText() const {
  if (!intro) return std::nullopt;
  return NoteMarkdown::plainText(*intro);
}

std::string FeedSection::toText() const { return "FeedSection(" + id + ", " + std::to_string(rows.size()) + ")"; }

HomeLayout::HomeLayout() : headingPattern_(R"re(^(#{2,3})\s+(\S.*)$)re") {}

const HomeLayout& HomeLayout::instance() {
  // The pattern is compiled once, on first use; the shared object is only handed out as const.
  static const HomeLayout layout;
  return layout;
}

std::vector<FeedSection> HomeLayout::sections(const std::optional<note::HomeDoc>& home,
                                              const std::vector<note::NoteRecord>& notes,
                                              const std::vector<NoteRow>& rows,
                                              const std::map<std::string, std::string>& moved,
                                              const std::vector<NoteRow>& suggested) const {
  // With no document, or one above the limit, all rows go to the unplaced section in the order
  // given. A document of exactly MAX_DOC_BYTES is still read.
  if (!home || home->doc.size() > MAX_DOC_BYTES) return assembled(suggested, {}, rows);

  RowsByKey index;
  index.reserve(rows.size());
  for (const NoteRow& row : rows) index[RowKey{row.spaceId, row.objectId}] = &row;
  Reading reading{moved, index, notes, {}, {}, {}, {}, {}, {}, {}, false};
  reading.indexNotes();

  for (std::string_view line : splitLines(home->doc)) {
    const std::string trimmed = platform::trim(line);
    std::optional<platform::RegexMatch> heading;
    // Only a line that begins with "##" can match.
    if (trimmed.starts_with("##")) {
      try {
        // The pattern needs two or three signs, then white space and text: "##Title" and "####
        // Title" don't match and are read on as ordinary lines. A regex failure has the same
        // effect.
        heading = headingPattern_.find(trimmed);
      } catch (const platform::RegexError&) {
        heading = std::nullopt;
      }
    }
    if (heading) {
      // Closes the previous section before the new heading is set, as close() resets the heading
      // and the subsection flag. At the first heading it stores whatever stood above it as a
      // section without a heading.
      reading.close();
      std::string text = NoteMarkdown::plainText(heading->groups[2]->value);
      // A heading whose markup leaves no text still starts a new section, only without a title.
      if (!platform::isBlank(text)) reading.heading = std::move(text);
      reading.isSubsection = heading->groups[1]->value.size() == SUBSECTION_LEVEL;
      continue;
    }
    if (const std::optional<std::string> id = noteLineId(trimmed)) {
      reading.place(*id);
      continue;
    }
    // Everything else joins the intro, including tags that noteLineId() refused. Ordinary lines
    // are passed with their indentation, lines that begin with a tag without it.
    addTextLine(reading.intro, beginsWithTag(trimmed) ? std::string_view(trimmed) : line);
  }
  // The last section has no heading after it to close it.
  reading.close();

  // Pruning keeps every section with rows, so the placed rows are those placed while reading.
  std::vector<FeedSection> homeSections = pruned(std::move(reading.sections));
  std::vector<NoteRow> unplaced;
  unplaced.reserve(rows.size() - std::min(rows.size(), reading.placed.size()));
  for (const NoteRow& row : rows) {
    if (!reading.placed.contains(RowKey{row.spaceId, row.objectId})) unplaced.push_back(row);
  }
  return assembled(suggested, std::move(homeSections), std::move(unplaced));
}

std::vector<FeedSection> HomeLayout::held(const std::vector<FeedSection>& shown, const std::vector<NoteRow>& rows,
                                          const std::map<std::string, std::string>& moved,
                                          const std::vector<NoteRow>& suggested) const {
  const RowIndex current(rows);
  const RowIndex currentSuggested(suggested);

  const auto firstShown = [&](std::string_view id) -> const FeedSection* {
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const FeedSection& s) { return s.id == id; });
    return found == shown.end() ? nullptr : &*found;
  };

  std::vector<NoteRow> suggestedRows;
  std::unordered_set<std::string> suggestedIds;
  if (const FeedSection* section = firstShown(FeedSection::SUGGESTED_ID)) {
    for (const NoteRow& row : section->rows) {
      const std::string id = row.id();
      // A row shown as suggested keeps its place even after it has left the suggestions, as long
      // as it is among the current rows; the suggested version is preferred when both exist. A row
      // in neither list is dropped.
      const NoteRow* found = currentSuggested.find(id);
      if (!found) found = current.find(id);
      if (!found) continue;
      suggestedRows.push_back(*found);
      suggestedIds.insert(id);
    }
  }
  // Suggestions not shown yet are added at the end, so that those on screen don't shift.
  for (const NoteRow& row : suggested) {
    if (suggestedIds.insert(row.id()).second) suggestedRows.push_back(row);
  }

  std::vector<FeedSection> homeSections;
  for (const FeedSection& section : shown) {
    if (section.isSuggested() || section.isUnplaced()) continue;
    // Id, heading and intro are carried over, not read from the document again; only the rows are
    // looked up afresh. A section that loses its last row is then removed by pruned().
    FeedSection refreshed{section.id, section.heading, section.intro, {}, section.isSubsection, section.followsHome};
    refreshed.rows.reserve(section.rows.size());
    for (const NoteRow& row : section.rows) {
      const NoteRow* found = current.find(row.id());
      if (!found) {
        const auto copy = moved.find(row.id());
        if (copy != moved.end()) found = current.find(copy->second);
      }
      if (found) refreshed.rows.push_back(*found);
    }
    homeSections.push_back(std::move(refreshed));
  }
  homeSections = pruned(std::move(homeSections));

  // What neither a home section nor the suggestions took goes to the unplaced section, so a row
  // that is new since the shown layout turns up there even if the document names it.
  std::unordered_set<std::string> placed = rowIdsOf(homeSections);
  for (const NoteRow& row : suggestedRows) placed.insert(row.id());
  std::vector<std::string> shownUnplaced;
  if (const FeedSection* section = firstShown(FeedSection::UNPLACED_ID)) {
    for (const NoteRow& row : section->rows) shownUnplaced.push_back(row.id());
  }
  std::vector<const NoteRow*> rest;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!placed.contains(current.ids[i])) rest.push_back(&rows[i]);
  }
  // Without an unplaced section on screen `shownUnplaced` is empty, and the rest comes in feed
  // order.
  return assembled(std::move(suggestedRows), std::move(homeSections), copied(arranged(shownUnplaced, rest)));
}

std::vector<NoteRow> ruledFeedOrder(const std::vector<NoteRow>& rows) { return copied(feedOrdered(pointers(rows))); }

std::vector<NoteRow> arrangeFeed(const std::optional<std::vector<std::string>>& shown, const std::vector<NoteRow>& rows) {
  return copied(arranged(shown, pointers(rows)));
}

}  // namespace vorla::sharedviewmodel
