// One conversation's commands against the local runner, through the verified transport, the
// real client and the command journal.
#include <gtest/gtest.h>

#include "shared/chat/runner/runner_chat_execution.hpp"
#include "shared/chat/tests/local_runner_chat_fixture.hpp"

namespace vorla::localservices::runner_chat_execution_runner_test {
namespace {

class RunnerChatExecutionRunnerTest : public LocalRunnerChatFixture {
 protected:
  // Read anew by the `isCurrent` callback at each check, so flipping it acts on the execution
  // already built below.
  bool current = true;
  // The initialiser uses the client, journal and device key of the base fixture, which is
  // constructed first. Adoption is refused here, so a lost connection would surface as a failure
  // and not as a second run.
  chat::RunnerChatExecution execution{
      chat::RunnerChatExecution::Collaborators{.client = client,
                                               .journal = journal,
                                               .access = {kAccount, "personal-space", kFamily},
                                               .deviceKeyId = device.keyId(),
                                               .connectionIdentity = [this] { return std::optional(identity()); },
                                               .adopt = [](family::RunnerAdoptionTrigger) { return false; },
                                               .isCurrent = [this] { return current; }}};
};

TEST_F(RunnerChatExecutionRunnerTest, SubmitsATurnAndReadsItBack) {
  const auto created = journal->create(identity(), runner::RunnerConversationScope::PERSONAL);
  // std::get throws if the journal answered with another kind of result, so the test stops here
  // instead of going on with an empty id.
  const std::string conversation = std::get<runner::RunnerCommandCreated>(created).conversationId;
  const std::string turn = platform::randomUuidV4();

  const auto receipt = execution.submit(conversation, 1, "What is the time?", turn, {}, {}, {}, std::nullopt, {});
  EXPECT_EQ(receipt.turnId, turn);
  // Once the receipt is in, the journal holds no command for this conversation that would still
  // have to be sent again.
  EXPECT_EQ(execution.pendingCommand(conversation), std::nullopt);
  EXPECT_NO_THROW(execution.progress(conversation, turn, std::nullopt));

  current = false;
  // A fresh turn id and the revision from the receipt leave the changed owner as the one reason to
  // refuse this submit.
  EXPECT_THROW(execution.submit(conversation, receipt.revision, "Again", platform::randomUuidV4(), {}, {}, {},
                                std::nullopt, {}),
               platform::IllegalStateError);
}

}  // namespace
}  // namespace vorla::localservices::runner_chat_execution_runner_test
