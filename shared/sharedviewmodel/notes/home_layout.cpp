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

using RowsById = std::unordered_map<std::string, const NoteRow*>;

std::string noteId(const note::NoteRecord& note) { return note.spaceId + "/" + note.objectId; }

// A later row with the same id replaces an earlier one.
void indexRows(RowsById& index, const std::vector<NoteRow>& rows) {
  for (const NoteRow& row : rows) index[row.id()] = &row;
}

const NoteRow* rowById(const RowsById& index, const std::string& id) {
  const auto found = index.find(id);
  return found == index.end() ? nullptr : found->second;
}

std::optional<FeedSection> closingSection(std::string_view id, std::vector<NoteRow> rows, bool followsHome) {
  if (rows.empty()) return std::nullopt;
  return FeedSection{std::string(id), std::nullopt, std::nullopt, std::move(rows), false, followsHome};
}

// A section is kept with rows, or as a level-2 heading over subsections of which one has rows.
std::vector<FeedSection> pruned(std::vector<FeedSection> sections) {
  std::vector<bool> keep(sections.size(), false);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const FeedSection& section = sections[i];
    if (!section.rows.empty()) {
      keep[i] = true;
    } else if (section.heading && !section.isSubsection) {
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
  RowsById rows;
  std::unordered_map<std::string, std::vector<const note::NoteRecord*>> notesByObject;
  std::unordered_set<std::string> placed;
  std::vector<FeedSection> sections;
  std::optional<std::string> heading;
  std::vector<std::string> intro;
  std::vector<NoteRow> sectionRows;
  bool isSubsection = false;

  // The note with that object id: in `spaceId` when one is, else the first held, else the first.
  const note::NoteRecord* resolve(const std::string& objectId, const std::string* spaceId) const {
    const auto found = notesByObject.find(objectId);
    if (found == notesByObject.end()) return nullptr;
    const std::vector<const note::NoteRecord*>& candidates = found->second;
    if (spaceId) {
      for (const note::NoteRecord* note : candidates) {
        if (note->spaceId == *spaceId) return note;
      }
    }
    for (const note::NoteRecord* note : candidates) {
      if (note->payload.state == note::NoteState::HELD) return note;
    }
    return candidates.front();
  }

  // Follows merges and moves to a held note with a row, and places it once.
  void place(const std::string& objectId) {
    const note::NoteRecord* current = resolve(objectId, nullptr);
    std::unordered_set<std::string> visited;
    while (current) {
      std::string id = noteId(*current);
      if (current->payload.state == note::NoteState::HELD) {
        const auto row = rows.find(id);
        if (row != rows.end() && placed.insert(id).second) sectionRows.push_back(*row->second);
        return;
      }
      if (!visited.insert(std::move(id)).second) return;
      const note::NoteRecord* next = nullptr;
      if (current->payload.mergedInto) next = resolve(*current->payload.mergedInto, &current->spaceId);
      if (!next) {
        const auto copy = moved.find(current->objectId);
        if (copy != moved.end()) next = resolve(copy->second, nullptr);
      }
      current = next;
    }
  }

  void close() {
    std::optional<std::string> text = joinPendingText(intro);
    if (heading || text || !sectionRows.empty()) {
      sections.push_back(FeedSection{"home-" + std::to_string(sections.size()), std::move(heading), std::move(text),
                                     std::move(sectionRows), isSubsection, false});
    }
    heading = std::nullopt;
    isSubsection = false;
    intro.clear();
    sectionRows.clear();
  }
};

// A self-closing "Note" tag with the one attribute "id": its value in lower case.
std::optional<std::string> noteLineId(std::string_view trimmed) {
  if (!beginsWithTag(trimmed)) return std::nullopt;
  const std::optional<PageTag> tag = PageTag::parse(trimmed);
  if (!tag || tag->name != HomeLayout::NOTE_TAG || tag->words || tag->attributes.size() != 1) return std::nullopt;
  const auto id = tag->attributes.find(std::string(HomeLayout::NOTE_ID_ATTRIBUTE));
  if (id == tag->attributes.end()) return std::nullopt;
  return platform::toLowerCase(id->second);
}

}  // namespace

std::optional<std::string> FeedSection::introSpokenText() const {
  if (!intro) return std::nullopt;
  return NoteMarkdown::plainText(*intro);
}

std::string FeedSection::toText() const { return "FeedSection(" + id + ", " + std::to_string(rows.size()) + ")"; }

HomeLayout::HomeLayout() : headingPattern_(R"re(^(#{2,3})\s+(\S.*)$)re") {}

const HomeLayout& HomeLayout::instance() {
  static const HomeLayout layout;
  return layout;
}

std::vector<FeedSection> HomeLayout::sections(const std::optional<note::HomeDoc>& home,
                                              const std::vector<note::NoteRecord>& notes,
                                              const std::vector<NoteRow>& rows,
                                              const std::map<std::string, std::string>& moved,
                                              const std::vector<NoteRow>& suggested) const {
  if (!home || home->doc.size() > MAX_DOC_BYTES) return assembled(suggested, {}, rows);

  Reading reading{moved, {}, {}, {}, {}, {}, {}, {}, false};
  indexRows(reading.rows, rows);
  for (const note::NoteRecord& note : notes) reading.notesByObject[note.objectId].push_back(&note);

  for (std::string_view line : splitLines(home->doc)) {
    const std::string trimmed = platform::trim(line);
    std::optional<platform::RegexMatch> heading;
    try {
      heading = headingPattern_.find(trimmed);
    } catch (const platform::RegexError&) {
      heading = std::nullopt;
    }
    if (heading) {
      reading.close();
      std::string text = NoteMarkdown::plainText(heading->groups[2]->value);
      if (!platform::isBlank(text)) reading.heading = std::move(text);
      reading.isSubsection = heading->groups[1]->value.size() == SUBSECTION_LEVEL;
      continue;
    }
    if (const std::optional<std::string> id = noteLineId(trimmed)) {
      reading.place(*id);
      continue;
    }
    addTextLine(reading.intro, beginsWithTag(trimmed) ? std::string_view(trimmed) : line);
  }
  reading.close();

  std::vector<FeedSection> homeSections = pruned(std::move(reading.sections));
  const std::unordered_set<std::string> placed = rowIdsOf(homeSections);
  std::vector<NoteRow> unplaced;
  for (const NoteRow& row : rows) {
    if (!placed.contains(row.id())) unplaced.push_back(row);
  }
  return assembled(suggested, std::move(homeSections), std::move(unplaced));
}

std::vector<FeedSection> HomeLayout::held(const std::vector<FeedSection>& shown, const std::vector<NoteRow>& rows,
                                          const std::map<std::string, std::string>& moved,
                                          const std::vector<NoteRow>& suggested) const {
  RowsById current;
  indexRows(current, rows);
  RowsById currentSuggested;
  indexRows(currentSuggested, suggested);

  const auto firstShown = [&](std::string_view id) -> const FeedSection* {
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const FeedSection& s) { return s.id == id; });
    return found == shown.end() ? nullptr : &*found;
  };

  std::vector<NoteRow> suggestedRows;
  std::unordered_set<std::string> suggestedIds;
  if (const FeedSection* section = firstShown(FeedSection::SUGGESTED_ID)) {
    for (const NoteRow& row : section->rows) {
      const std::string id = row.id();
      const NoteRow* found = rowById(currentSuggested, id);
      if (!found) found = rowById(current, id);
      if (!found) continue;
      suggestedRows.push_back(*found);
      suggestedIds.insert(id);
    }
  }
  for (const NoteRow& row : suggested) {
    if (suggestedIds.insert(row.id()).second) suggestedRows.push_back(row);
  }

  std::vector<FeedSection> homeSections;
  for (const FeedSection& section : shown) {
    if (section.isSuggested() || section.isUnplaced()) continue;
    FeedSection refreshed = section;
    refreshed.rows.clear();
    for (const NoteRow& row : section.rows) {
      const NoteRow* found = rowById(current, row.id());
      if (!found) {
        const auto copy = moved.find(row.id());
        if (copy != moved.end()) found = rowById(current, copy->second);
      }
      if (found) refreshed.rows.push_back(*found);
    }
    homeSections.push_back(std::move(refreshed));
  }
  homeSections = pruned(std::move(homeSections));

  std::unordered_set<std::string> placed = rowIdsOf(homeSections);
  for (const NoteRow& row : suggestedRows) placed.insert(row.id());
  std::vector<std::string> shownUnplaced;
  if (const FeedSection* section = firstShown(FeedSection::UNPLACED_ID)) {
    for (const NoteRow& row : section->rows) shownUnplaced.push_back(row.id());
  }
  std::vector<NoteRow> rest;
  for (const NoteRow& row : rows) {
    if (!placed.contains(row.id())) rest.push_back(row);
  }
  return assembled(std::move(suggestedRows), std::move(homeSections), arrangeFeed(shownUnplaced, rest));
}

std::vector<NoteRow> ruledFeedOrder(const std::vector<NoteRow>& rows) {
  std::vector<NoteRow> ordered = rows;
  std::stable_sort(ordered.begin(), ordered.end(), [](const NoteRow& a, const NoteRow& b) {
    if (a.isPinned != b.isPinned) return a.isPinned;
    return a.isNew && !b.isNew;
  });
  return ordered;
}

std::vector<NoteRow> arrangeFeed(const std::optional<std::vector<std::string>>& shown, const std::vector<NoteRow>& rows) {
  std::vector<NoteRow> ordered = ruledFeedOrder(rows);
  if (!shown) return ordered;

  std::vector<std::string> ids;
  ids.reserve(ordered.size());
  std::unordered_map<std::string, std::size_t> rowAt;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    ids.push_back(ordered[i].id());
    rowAt.emplace(ids.back(), i);
  }
  // The result order as indexes into `ordered`.
  std::vector<std::size_t> order;
  std::unordered_set<std::string> inOrder;
  for (const std::string& id : *shown) {
    const auto at = rowAt.find(id);
    if (at != rowAt.end() && inOrder.insert(id).second) order.push_back(at->second);
  }
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (inOrder.contains(ids[i])) continue;
    auto insertAt = order.begin();
    for (std::size_t back = i; back-- > 0;) {
      if (!inOrder.contains(ids[back])) continue;
      insertAt = std::find_if(order.begin(), order.end(), [&](std::size_t index) { return ids[index] == ids[back]; }) + 1;
      break;
    }
    order.insert(insertAt, i);
    inOrder.insert(ids[i]);
  }
  std::vector<NoteRow> result;
  result.reserve(order.size());
  for (std::size_t index : order) result.push_back(std::move(ordered[index]));
  return result;
}

}  // namespace vorla::sharedviewmodel
