// The kept ports' claims shared by the stand-ins of every state directory of this user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "testing/program/local_services.hpp"
#include "testing/state/state_directory.hpp"

namespace vorla::localservices::kept_port_claims_test {
namespace {

namespace fs = std::filesystem;

class KeptPortClaimsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorla-claims-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const char* name : {"a", "b", "c"}) makePrivate(root_ / name);
  }
  static void makePrivate(const fs::path& folder) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The claims of this test alone, not those of the stand-ins running beside it.
  fs::path claims() const { return root_ / "claims"; }
  bool claim(int port, const char* owner) const { return claimKeptPort(port, root_ / owner, claims()); }
  fs::path root_;
};

TEST_F(KeptPortClaimsTest, APortKeptByOneStateDirectoryIsNotAnothersUntilItIsGivenUp) {
  const struct {
    const char* name;
    // What becomes of "a", which claimed the port first.
    std::function<void(const fs::path&)> meanwhile;
    bool otherClaims;
  } cases[] = {
      {"a starting, its ports not saved yet", [](const fs::path&) {}, false},
      {"a stopped, its saved ports naming it",
       [](const fs::path& a) { StateDirectory(a).write("ports", {{"backend", 21000}}); }, false},
      {"a moved on to another port", [](const fs::path& a) { StateDirectory(a).write("ports", {{"backend", 21001}}); },
       true},
      {"a's directory removed", [](const fs::path& a) { fs::remove_all(a); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(claims());
    fs::remove_all(root_ / "a");
    makePrivate(root_ / "a");
    ASSERT_TRUE(claim(21000, "a"));
    EXPECT_TRUE(claim(21000, "a")) << "claimed again by its own directory";
    c.meanwhile(root_ / "a");
    EXPECT_EQ(claim(21000, "b"), c.otherClaims);
    if (c.otherClaims) {
      EXPECT_FALSE(claim(21000, "a")) << "b keeps it now";
    }
    EXPECT_TRUE(claim(21002, "b")) << "another port is free to claim";
  }
}

// The ports the stand-ins of `folder` listened on, as they saved them.
std::set<int> portsOf(const fs::path& folder) {
  std::set<int> ports;
  const auto saved = StateDirectory(folder).read("ports");
  if (saved) {
    for (const auto& [name, port] : saved->items()) ports.insert(port.get<int>());
  }
  return ports;
}

// Two stand-in sets on their own state directories, started in turn: the second's first start
// listens on no port the first keeps while the first is stopped, nor on one a third keeps (most
// of the range here), but on one nobody claims. (That the first, started again, has its own back
// is the program's restart test: these claims are this test's own, which the stand-ins running
// beside it do not see.)
TEST_F(KeptPortClaimsTest, AFirstStartPicksNoPortAnotherStateDirectoryKeeps) {
  const auto keepable = keepablePorts();
  constexpr int kLeftFree = 4000;
  if (!keepable || keepable->second - keepable->first < 2 * kLeftFree) GTEST_SKIP() << "too few ports below the ephemeral range";
  std::set<int> kept;
  {
    LocalServices first(LocalServicesOptions{.stateDirectory = root_ / "a" / "state", .portClaims = claims()});
    ASSERT_TRUE(first.stop());
    kept = portsOf(root_ / "a" / "state");
  }
  const int firstFree = keepable->second - kLeftFree + 1;
  for (int port = keepable->first; port < firstFree; ++port)
    if (kept.count(port) == 0) {
      ASSERT_TRUE(claim(port, "b"));
    }
  std::set<int> second;
  {
    LocalServices services(LocalServicesOptions{.stateDirectory = root_ / "c" / "state", .portClaims = claims()});
    ASSERT_TRUE(services.stop());
    second = portsOf(root_ / "c" / "state");
  }
  ASSERT_EQ(second.size(), LocalServices::serviceNames().size());
  for (int port : second) {
    EXPECT_EQ(kept.count(port), 0u) << port << " is kept by the first";
    EXPECT_GE(port, firstFree) << "claimed by another";
    EXPECT_LE(port, keepable->second) << "not kept at all";
  }
}

}  // namespace
}  // namespace vorla::localservices::kept_port_claims_test
