/*
 * Decides how a served run of links relates to the held one, and moves the held run forward only
 * on an extension. classify does the comparing, and HighestSeen::observe acts on its answer.
 * Contiguity is what lets a few seq comparisons at the ends of a run stand for the whole run.
 */
#include "shared/encryption/protocol/head_classification.hpp"

#include <algorithm>

namespace vorla::encryption {

namespace {

// nextSeq may give no value, and then nothing can follow.
bool follows(const Link& previous, const Link& next) {
  const std::optional<std::uint64_t> expected = nextSeq(previous.seq);
  return next.incarnation == previous.incarnation && expected && next.seq == *expected &&
         next.prevHash == previous.hash;
}

}  // namespace

bool isContiguous(const std::vector<Link>& links) {
  for (std::size_t i = 1; i < links.size(); ++i) {
    if (!follows(links[i - 1], links[i])) return false;
  }
  return true;
}

Served classify(const std::vector<Link>& held, const std::vector<Link>& served) {
  if (held.empty() || served.empty()) return Served::CURRENT;
  const Link& newestHeld = held.back();
  const Link& first = served.front();
  const Link& last = served.back();
  if (!isContiguous(served)) return Served::FORK;
  if (first.incarnation != newestHeld.incarnation) return Served::FORK;
  // Any shared seq with another hash is a fork, even when the served run ends behind the held one,
  // so this precedes the seq comparisons.
  for (const Link& link : served) {
    const auto same = std::find_if(held.begin(), held.end(), [&](const Link& h) { return h.seq == link.seq; });
    if (same != held.end() && same->hash != link.hash) return Served::FORK;
  }
  if (last.seq < newestHeld.seq) {
    // With 5 to 9 held, a run ending at 7 is BEHIND and one ending at 3 is ROLLBACK.
    const bool known = std::any_of(held.begin(), held.end(), [&](const Link& h) { return h.seq == last.seq; });
    return known ? Served::BEHIND : Served::ROLLBACK;
  }
  if (last.seq == newestHeld.seq) return Served::CURRENT;
  // Overlapping runs were found equal above; a run starting later must chain to the newest held.
  if (first.seq <= newestHeld.seq) return Served::EXTENSION;
  // With 9 as the newest held, a run starting at 10 must carry the hash of 9; one starting at 11
  // leaves a gap and is a FORK.
  return follows(newestHeld, first) ? Served::EXTENSION : Served::FORK;
}

std::optional<std::vector<SignedVersion>> reappend(const RecipientListCodec& codec,
                                                   const std::vector<SignedVersion>& kept, const Head& serverHead) {
  std::vector<Link> links;
  links.reserve(kept.size());
  for (const SignedVersion& version : kept) links.push_back(codec.link(version));
  if (!isContiguous(links)) return std::nullopt;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const Link& link = links[i];
    if (link.incarnation == serverHead.incarnation && link.seq == serverHead.seq && link.hash == serverHead.hash) {
      // When the server is already at the last kept version, the result is an empty vector, not
      // nullopt.
      return std::vector<SignedVersion>(kept.begin() + static_cast<std::ptrdiff_t>(i + 1), kept.end());
    }
  }
  return std::nullopt;
}

std::optional<HighestSeen> HighestSeen::ofHeld(std::vector<Link> held) {
  // Refusing an empty run here lets head() and observe() call back() untested.
  if (held.empty() || !isContiguous(held)) return std::nullopt;
  return HighestSeen(std::move(held));
}

Served HighestSeen::observe(const std::vector<Link>& served) {
  const Served answer = classify(held_, served);
  if (answer != Served::EXTENSION) return answer;
  const std::uint64_t headSeq = held_.back().seq;
  std::vector<Link> next = held_;
  for (const Link& link : served) {
    // Overlapping links are already held; with 9 as head, a run of 8 to 11 adds 10 and 11.
    if (link.seq > headSeq) next.push_back(link);
  }
  if (next.size() > MAX_HELD) next.erase(next.begin(), next.end() - static_cast<std::ptrdiff_t>(MAX_HELD));
  held_ = std::move(next);
  return answer;
}

Head HighestSeen::head() const {
  const Link& last = held_.back();
  return Head{last.incarnation, last.seq, last.hash};
}

}  // namespace vorla::encryption
