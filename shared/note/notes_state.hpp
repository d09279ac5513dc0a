#pragma once
// The spaces that hold an account's notes and the states of the notes list.

#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "shared/note/home_records.hpp"
#include "shared/note/note_codec.hpp"

namespace vorla::note {

struct NoteSpaces {
  std::string accountId;
  std::string personalSpaceId;
  std::optional<std::string> familySpaceId;
  // The conversations known in each space, by space id.
  std::map<std::string, std::set<std::string>> conversations;

  // The personal space, then the family space when there is one.
  std::vector<std::string> spaceIds() const;
  bool operator==(const NoteSpaces&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteSpaces, (), (accountId, personalSpaceId, familySpaceId, conversations))

namespace notes_state {

// Before any notes have been read.
struct Loading {
  bool operator==(const Loading&) const = default;
};
BOOST_DESCRIBE_STRUCT(Loading, (), ())

struct Ready {
  NoteSpaces spaces;
  std::vector<NoteRecord> notes;
  // A personal note's object id to the object id of its copy in the family space.
  std::map<std::string, std::string> movedToFamily;
  std::optional<HomeRecord> home;

  // The note lives in the family space (never when the account has none).
  bool isFamily(const NoteRecord& note) const;
  bool operator==(const Ready&) const = default;
};
BOOST_DESCRIBE_STRUCT(Ready, (), (spaces, notes, movedToFamily, home))

struct NotReady {
  bool operator==(const NotReady&) const = default;
};
BOOST_DESCRIBE_STRUCT(NotReady, (), ())

struct Unavailable {
  bool operator==(const Unavailable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unavailable, (), ())

}  // namespace notes_state

using NotesState = std::variant<notes_state::Loading, notes_state::Ready, notes_state::NotReady, notes_state::Unavailable>;

}  // namespace vorla::note
