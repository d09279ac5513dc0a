// A command's secret is never left in freed memory: each command runs under a probe watching for
// the secret, raw and as the hex the runner reads, against a runner that answers every request
// without opening it (the binding travels in the clear), so that only the client handles it.

#include "platform/bytes/tests/freed_memory/freed_memory_probe.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "shared/runner/tests/scripted_runner.hpp"

namespace vorla::runner::runner_client_wiping_test {
namespace {

using namespace testing;
using platform::freed_memory::FreedMemoryProbe;
using platform::freed_memory::textBytes;

const std::string kInvitation = "8de40b2a-9f2c-4d34-8f56-708192a3b4c5";

// Distinct bytes no other buffer holds by chance.
Bytes marker(std::uint8_t start) {
  Bytes out(32);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(start + 37 * i + (i * i) % 11);
  return out;
}

// Seals the scripted answers of a ScriptedRunner for each request it never opens.
class BlindRunner final : public IRunnerCommandTransport {
 public:
  Bytes exchange(const std::string&, const Bytes& box) override {
    ++exchanges;
    const std::size_t length = (static_cast<std::size_t>(box.at(4)) << 8) | box.at(5);
    const Bytes frame(box.begin() + 6 + static_cast<std::ptrdiff_t>(length), box.end());
    if (keyChanges > 0) {
      --keyChanges;
      throw RunnerKeyChangedException();
    }
    return keys.sealAnswer(FrameBinding::of(frame), ScriptedAnswer{answer});
  }
  std::shared_ptr<const RunnerHost> host(const std::string& endpoint) override { return keys.host(endpoint); }
  platform::Flow<Bytes> stream(const std::string&, const Bytes&) override { throw std::logic_error("no stream"); }
  void warm(const std::string&, const Bytes&) override {}

  ScriptedRunner keys;
  std::string answer;
  int keyChanges = 0;
  int exchanges = 0;
};

class RunnerClientWipingTest : public ::testing::Test {
 protected:
  RunnerClientWipingTest() {
    crypto->initialize();
    sessions = std::make_shared<FixedSessionSource>(makeSession(runner->keys, crypto->randomBytes(32)));
    client = std::make_unique<RunnerClient>(sessions, runner, crypto);
  }

  // Runs `call` under a probe for `secret` and its hex.
  void expectNothingLeft(const std::string& name, const Bytes& secret, const std::function<void()>& call) {
    // Made before the probe starts and dropped after it stops: the test's own copies.
    const std::vector<Bytes> watched{secret, textBytes(platform::toHex(secret))};
    FreedMemoryProbe probe(watched);
    call();
    probe.stop();
    EXPECT_GT(probe.blocksSeen(), 0u) << name;
    EXPECT_EQ(probe.leaks(), 0u) << name << ": " << probe.firstLeak();
  }

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<BlindRunner> runner = std::make_shared<BlindRunner>();
  std::shared_ptr<FixedSessionSource> sessions;
  std::unique_ptr<RunnerClient> client;
};

TEST_F(RunnerClientWipingTest, AnInvitationEmailLeavesItsSecretNowhereOnAnyPath) {
  const Bytes secret = marker(41);
  runner->answer = R"({"kind":"invite_email","status":"sent"})";
  expectNothingLeft("answered", secret, [&] {
    EXPECT_EQ(client->inviteEmail(kInvitation, secret, "ada@example.org"), RunnerInviteEmailStatus::SENT);
  });
  // A key change sends a second frame; a refusal and an answer that is no status fail.
  runner->keyChanges = 1;
  expectNothingLeft("after a key change", secret, [&] {
    EXPECT_EQ(client->inviteEmail(kInvitation, secret, "ada@example.org"), RunnerInviteEmailStatus::SENT);
  });
  runner->answer = R"({"kind":"error","code":"not_authorized"})";
  expectNothingLeft("refused", secret,
                    [&] { EXPECT_THROW(client->inviteEmail(kInvitation, secret, "ada@example.org"), RunnerClientException); });
  runner->answer = R"({"kind":"invite_email","status":"lost"})";
  expectNothingLeft("no status", secret,
                    [&] { EXPECT_THROW(client->inviteEmail(kInvitation, secret, "ada@example.org"), RunnerClientException); });
  EXPECT_EQ(runner->exchanges, 5);
}

}  // namespace
}  // namespace vorla::runner::runner_client_wiping_test
