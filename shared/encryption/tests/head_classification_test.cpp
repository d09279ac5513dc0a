/*
 * Tests how a served run of list versions is judged against the versions already held, and how the
 * highest seen version moves on from there. Synthetic links, whose hashes are made from a sequence
 * number and a branch, drive classify, isContiguous and HighestSeen. For reappend, which picks the
 * versions a server still lacks, real signed versions are built and encoded. A link fits its
 * predecessor when the sequence number is one higher and prevHash equals the predecessor's hash.
 */
#include "shared/encryption/protocol/head_classification.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "shared/encryption/tests/list_fixtures.hpp"

namespace vorla::encryption::head_classification_test {
namespace {

using testing::ListFixture;
using testing::listErrorOf;

// A hash that names (branch, seq) so that two branches disagree at every seq.
ListBytes hashOf(std::uint64_t seq, std::uint8_t branch) {
  platform::Bytes bytes(32, branch);
  // The first eight bytes become the sequence number, high byte first, and the other 24 keep the
  // branch. For seq 258 bytes 6 and 7 are 1 and 2.
  for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seq >> (56 - 8 * i));
  return ListBytes(bytes);
}

Link linkAt(std::uint64_t seq, std::uint8_t branch = 1, std::uint32_t incarnation = 1) {
  // Version 1 has no predecessor, so its prevHash is all zeros; later ones take the hash their own
  // branch gives seq - 1.
  return Link{incarnation, seq, seq == 1 ? ListBytes::zero(32) : hashOf(seq - 1, branch), hashOf(seq, branch)};
}

// Links from..to inclusive of one branch; the first chains to the same branch's predecessor.
std::vector<Link> run(std::uint64_t from, std::uint64_t to, std::uint8_t branch = 1, std::uint32_t incarnation = 1) {
  std::vector<Link> links;
  // The end is tested after the push because `seq <= to` would hold forever for the largest 64-bit
  // value. `from` must not be above `to`.
  for (std::uint64_t seq = from;; ++seq) {
    links.push_back(linkAt(seq, branch, incarnation));
    if (seq == to) break;
  }
  return links;
}

TEST(HeadClassificationTest, ClassifiesServedRunsAgainstHeld) {
  std::vector<Link> gapped = {linkAt(5), linkAt(7)};
  // Version 9 comes from another branch and 10 is chained to it, so the served run is sound in
  // itself; what makes it a fork is that it disagrees with the held 9.
  std::vector<Link> otherNine = run(9, 11);
  otherNine[0].hash = hashOf(9, 2);
  otherNine[1].prevHash = otherNine[0].hash;
  // 11 follows the held 10 by number, but its prevHash names a 10 of branch 3.
  std::vector<Link> unchained = run(11, 12);
  unchained[0].prevHash = hashOf(10, 3);

  struct Case {
    std::string name;
    std::vector<Link> held;
    std::vector<Link> served;
    Served expected;
  };
  // An empty side contradicts nothing and counts as current. 8 to 9 against a held 1 to 10 is
  // behind, as both are known but the newest is absent; 3 to 4 against 6 to 10 is a rollback, as
  // nothing held can confirm them.
  const std::vector<Case> cases = {
      {"empty held", {}, run(1, 3), Served::CURRENT},
      {"empty served", run(1, 3), {}, Served::CURRENT},
      {"gap inside the served run", run(1, 10), gapped, Served::FORK},
      {"another incarnation", run(1, 3, 1, 1), run(4, 5, 1, 2), Served::FORK},
      {"disagreeing overlap", run(1, 10), otherNine, Served::FORK},
      {"behind", run(1, 10), run(8, 9), Served::BEHIND},
      {"rollback to a version not held", run(6, 10), run(3, 4), Served::ROLLBACK},
      {"current", run(1, 10), run(9, 10), Served::CURRENT},
      {"extension overlapping", run(1, 10), run(9, 12), Served::EXTENSION},
      {"extension chaining to the newest", run(1, 10), run(11, 12), Served::EXTENSION},
      {"first link not chaining", run(1, 10), unchained, Served::FORK},
      {"gap after the newest", run(1, 10), run(12, 13), Served::FORK},
  };
  for (const Case& c : cases) EXPECT_EQ(classify(c.held, c.served), c.expected) << c.name;
}

TEST(HeadClassificationTest, SequenceNumbersCompareUnsigned) {
  // 2^63 is the first value that would be negative as a signed number, so a signed comparison
  // would place it below 2^63 - 1.
  const std::uint64_t top = std::uint64_t{1} << 63;
  EXPECT_EQ(classify(run(top - 1, top), run(top + 1, top + 1)), Served::EXTENSION);
  EXPECT_EQ(classify(run(top, top + 1), run(top, top)), Served::BEHIND);
  // The largest seq has no successor: a run cannot continue past it.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::vector<Link> wrapped = {linkAt(max), linkAt(max)};
  // The largest number plus one wraps to 0, and the hashes do chain, so a check written as plain
  // `seq + 1` would accept this pair.
  wrapped[1].seq = 0;
  wrapped[1].prevHash = wrapped[0].hash;
  EXPECT_FALSE(isContiguous(wrapped));
}

TEST(HeadClassificationTest, OfHeldNeedsANonEmptyContiguousRun) {
  EXPECT_FALSE(HighestSeen::ofHeld({}).has_value());
  std::vector<Link> broken = run(1, 3);
  // The numbers still run 1, 2, 3; the broken hash chain is reason enough to refuse the run.
  broken[2].prevHash = hashOf(2, 9);
  EXPECT_FALSE(HighestSeen::ofHeld(broken).has_value());
  const auto seen = HighestSeen::ofHeld(run(1, 3));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->head(), (Head{1, 3, hashOf(3, 1)}));
}

TEST(HeadClassificationTest, HighestSeenKeepsTheNewest256AndNeverMovesBack) {
  auto seen = HighestSeen::ofHeld(run(1, 256));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->observe(run(250, 266)), Served::EXTENSION);
  // 250 to 256 overlap and 257 to 266 are new: 266 versions less the 256 kept drops the oldest
  // ten, so 11 comes first.
  ASSERT_EQ(seen->held().size(), HighestSeen::MAX_HELD);
  EXPECT_EQ(seen->held().front(), linkAt(11));
  EXPECT_EQ(seen->held().back(), linkAt(266));
  EXPECT_EQ(seen->head(), (Head{1, 266, hashOf(266, 1)}));

  // A copy to compare with: none of the three refused or older runs below may change what is held.
  const std::vector<Link> before = seen->held();
  EXPECT_EQ(seen->observe(run(267, 268, 5)), Served::FORK);
  EXPECT_EQ(seen->observe(run(100, 120)), Served::BEHIND);
  // Versions 2 and 3 were observed once but have been dropped, so they can no longer be confirmed
  // and count as a rollback rather than as behind.
  EXPECT_EQ(seen->observe(run(2, 3)), Served::ROLLBACK);
  EXPECT_EQ(seen->held(), before);
}

class ReappendTest : public ListFixture {
 protected:
  // Versions 1..count of one account list (the codec does not care what the changes mean).
  std::vector<SignedVersion> versions(int count) {
    std::vector<SignedVersion> out;
    Body body = accountGenesis();
    out.push_back(sign(body, signingPair(1)));
    for (int i = 1; i < count; ++i) {
      // Each body is built from the signed version before it, so the list has to be signed in
      // order.
      body = nextBody(body, out.back(), Change::RUNNER_PERSONAL_REMOVE);
      out.push_back(sign(body, signingPair(1)));
    }
    return out;
  }
  Head headOf(const SignedVersion& version) {
    const Link link = codec.link(version);
    return Head{link.incarnation, link.seq, link.hash};
  }
};

TEST_F(ReappendTest, ReturnsWhatFollowsTheServersHead) {
  const std::vector<SignedVersion> kept = versions(5);
  const auto after3 = reappend(codec, kept, headOf(kept[2]));
  ASSERT_TRUE(after3.has_value());
  EXPECT_EQ(*after3, (std::vector<SignedVersion>{kept[3], kept[4]}));

  // A server that has everything gets an empty list, which is a different answer from the nullopt
  // for a head that isn't among the kept versions.
  const auto after5 = reappend(codec, kept, headOf(kept[4]));
  ASSERT_TRUE(after5.has_value());
  EXPECT_TRUE(after5->empty());

  // The sequence number is known but the hash is not: finding the place by number alone would
  // append to another history.
  Head unknown = headOf(kept[2]);
  unknown.hash = testing::filledBytes(32, 9);
  EXPECT_FALSE(reappend(codec, kept, unknown).has_value());

  // The server's head is found, but the version after it is missing, so what follows doesn't chain
  // and can't be sent.
  const std::vector<SignedVersion> gapped = {kept[0], kept[1], kept[3], kept[4]};
  EXPECT_FALSE(reappend(codec, gapped, headOf(kept[1])).has_value());
}

TEST_F(ReappendTest, AKeptVersionThatDoesNotDecodeFails) {
  std::vector<SignedVersion> kept = versions(2);
  // One byte too many after a complete body. The failure comes out as an error instead of a
  // nullopt, so a damaged store isn't mistaken for an unknown head.
  platform::Bytes body = kept[1].body.toByteArray();
  body.push_back(0);
  kept[1].body = ListBytes(body);
  EXPECT_EQ(listErrorOf([&] { reappend(codec, kept, headOf(kept[0])); }), "trailing_bytes");
}

}  // namespace
}  // namespace vorla::encryption::head_classification_test
