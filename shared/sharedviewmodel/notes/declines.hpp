#pragma once
// What the user turned down on the notes screens in this run: the pipeline hides whatever the
// declined set holds, so an item goes the moment it is declined, while the write that makes
// the decision last runs as a task and brings the item back when it did nothing or failed.
// In memory only, for the view model's life.

#include <boost/describe.hpp>

#include <compare>
#include <functional>
#include <set>
#include <string>
#include <variant>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/values.hpp"

namespace vorla::sharedviewmodel {

namespace declined {

// A suggested note the user rejected; the note row's id.
struct Note {
  std::string rowId;
  auto operator<=>(const Note&) const = default;
};
BOOST_DESCRIBE_STRUCT(Note, (), (rowId))

// A suggested change the user dismissed; the suggestion's id.
struct Update {
  std::string id;
  auto operator<=>(const Update&) const = default;
};
BOOST_DESCRIBE_STRUCT(Update, (), (id))

// An action proposal the user dismissed; the card's id.
struct Proposal {
  std::string id;
  auto operator<=>(const Proposal&) const = default;
};
BOOST_DESCRIBE_STRUCT(Proposal, (), (id))

// A note kept although its calendar event was cancelled; the note row's id.
struct CancelledEvent {
  std::string rowId;
  auto operator<=>(const CancelledEvent&) const = default;
};
BOOST_DESCRIBE_STRUCT(CancelledEvent, (), (rowId))

}  // namespace declined

// A closed family: the same case with the same id is the same item.
using Declined = std::variant<declined::Note, declined::Update, declined::Proposal, declined::CancelledEvent>;

// Every change of the set is one compare-and-set of the whole set, from any thread.
class Declines {
 public:
  // `scope`: where the actions run (the view model's).
  explicit Declines(platform::Scope scope);

  platform::StateStream<std::set<Declined>> declined() const { return declined_.asStateStream(); }
  bool isDeclined(const Declined& item) const;

  // Hides `item` at once and, unless it was already declined, runs `action` as one task of the
  // scope: false brings the item back; a failure brings it back and calls `onFailure`; a
  // cancellation leaves it hidden. Returns at once.
  void decline(const Declined& item, std::function<void()> onFailure, std::function<bool()> action);
  // Hides `item` without a task; true when it was not declined before.
  bool add(const Declined& item);

 private:
  platform::Scope scope_;
  platform::MutableStateStream<std::set<Declined>> declined_{std::set<Declined>{}};
};

}  // namespace vorla::sharedviewmodel
