#pragma once
// Compares the versions of a list that the server serves with those a device has verified,
// by their links alone (incarnation, seq, previous hash, hash), without decoding states:
// is the server at the device's newest version, behind it, ahead along the same chain, or on
// another chain? Every disagreement is an answer, never an error.

#include <boost/describe/enum.hpp>

#include <cstddef>
#include <optional>
#include <vector>

#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"

namespace vorla::encryption {

enum class Served {
  // The server's newest version is the device's newest (or there is nothing to compare).
  CURRENT,
  // The server's run continues the device's chain beyond its newest version.
  EXTENSION,
  // The server's newest version is an older version the device holds.
  BEHIND,
  // The server's newest version is older than the device's and not among those it holds.
  ROLLBACK,
  // Not contiguous, another incarnation, a disagreeing version, or a gap after the device's.
  FORK,
};
BOOST_DESCRIBE_ENUM(Served, CURRENT, EXTENSION, BEHIND, ROLLBACK, FORK)

// Whether each link continues its predecessor: same incarnation, the next seq (never past
// the largest), and the predecessor's hash as previous hash. Empty and single runs are.
bool isContiguous(const std::vector<Link>& links);

// held and served oldest first. Sequence numbers compare unsigned; held is not checked for
// contiguity, only its last link and the links that share a seq with a served one count.
Served classify(const std::vector<Link>& held, const std::vector<Link>& served);

// The kept versions after the one the server is at, to be appended to the server again;
// none when the kept versions do not chain or do not contain the server's head. A kept
// version that does not decode fails with the codec's RecipientListException.
std::optional<std::vector<SignedVersion>> reappend(const RecipientListCodec& codec,
                                                   const std::vector<SignedVersion>& kept, const Head& serverHead);

// The newest links a device has seen of one list. It only grows at its newest end, and only
// when the server extends it; what falls behind, rolls back or forks never moves it back.
// Not synchronised: confine it to one task or guard it.
class HighestSeen {
 public:
  // Links kept after an extension; older ones are dropped.
  static constexpr std::size_t MAX_HELD = 256;

  // A HighestSeen over held when it is a non-empty contiguous run, taken as given.
  static std::optional<HighestSeen> ofHeld(std::vector<Link> held);

  // Classifies served against held and, on EXTENSION, appends the served links beyond head.
  Served observe(const std::vector<Link>& served);

  // The incarnation, seq and hash of the last held link.
  Head head() const;
  const std::vector<Link>& held() const noexcept { return held_; }

 private:
  explicit HighestSeen(std::vector<Link> held) : held_(std::move(held)) {}

  std::vector<Link> held_;
};

}  // namespace vorla::encryption
