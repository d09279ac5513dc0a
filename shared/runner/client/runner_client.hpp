#pragma once
// The shared core's one door to the runner. Every command is one JSON object bound to a runner
// connection, encrypted for the runner, sealed for the attested host and relayed; every reply
// is opened against the same binding, decoded and checked before it reaches a caller.
//
// The client keeps no state between calls and takes no lock: each attempt derives its own key
// pair, draws its own request id and wipes its request frame and opened reply on every path.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/record_lists.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/runner/attachments.hpp"
#include "shared/runner/conversation_pages.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/model/tool_presentation.hpp"
#include "shared/runner/field_rules.hpp"
#include "shared/runner/list_heads.hpp"
#include "shared/runner/receipts.hpp"
#include "shared/runner/router_records.hpp"
#include "shared/runner/runner_client_session.hpp"
#include "shared/runner/runner_reply.hpp"
#include "shared/runner/runner_transports.hpp"
#include "shared/runner/user_context.hpp"

namespace vorla::runner {

// A secret member of a command: written as lower-case hex straight into the request frame
// (wiped after every attempt), never into a JSON value or text. Borrows the key and bytes.
struct RunnerSecretMember {
  std::string_view key;
  const platform::Bytes& value;
};

// Gives every round trip its session; the source owns the session's seed and token.
class IRunnerClientSessionSource {
 public:
  virtual ~IRunnerClientSessionSource() = default;
  // Blocks. Runs `block` with one session, valid until the block returns; the block's failure
  // passes out unchanged.
  virtual void withSession(const std::function<void(const RunnerClientSession&)>& block) = 0;
};

// Lets the runner anchor the signed lists of the session's account. Blocks.
class IRunnerAnchor {
 public:
  virtual ~IRunnerAnchor() = default;
  virtual void present(const RunnerClientSession& session) = 0;
};

// The non-secret identity of one runner connection; prints every value.
struct RunnerConnectionIdentity {
  std::string accountId;
  std::string familyId;
  std::string enrollmentId;
  std::int64_t generation = 0;
  std::string deviceKeyId;

  bool operator==(const RunnerConnectionIdentity&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerConnectionIdentity, (), (accountId, familyId, enrollmentId, generation, deviceKeyId))

class RunnerClient {
 public:
  static constexpr std::int64_t PROTOCOL_VERSION = 2;
  // The longest encrypted request frame, checked before the host sealing step.
  static constexpr std::size_t MAX_FRAME_BYTES = 1'048'576;

  // A command object for the session the exchange uses. Its failures pass unchanged.
  using CommandBuilder = std::function<Json(const RunnerClientSession&)>;
  // Test seam: sees every secret buffer of an attempt right after it was wiped.
  using ReleaseObserver = std::function<void(std::string_view name, const platform::Bytes& buffer)>;
  using TitleCallback = std::function<void(const std::string& title)>;

  RunnerClient(std::shared_ptr<IRunnerClientSessionSource> sessions, std::shared_ptr<IRunnerCommandTransport> transport,
               std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<IRunnerAnchor> anchor = nullptr,
               std::shared_ptr<encryption::IRecordLists> lists = nullptr);

  // Runs `block` with the connection's identity and a client bound to that one session, so
  // every command of the block travels over the same endpoint, keys and token.
  template <class F>
  auto withConnection(F&& block) -> std::invoke_result_t<F&, const RunnerConnectionIdentity&, RunnerClient&> {
    using R = std::invoke_result_t<F&, const RunnerConnectionIdentity&, RunnerClient&>;
    if constexpr (std::is_void_v<R>) {
      connection([&](const RunnerConnectionIdentity& identity, RunnerClient& client) { block(identity, client); });
    } else {
      std::optional<R> result;
      connection([&](const RunnerConnectionIdentity& identity, RunnerClient& client) {
        result.emplace(block(identity, client));
      });
      return std::move(*result);
    }
  }

  // Seals "{}" for the host and sends it with the transport's warm; no reply, no retry.
  void warm();

  // The plain exchange: `check` (session, reply) -> result runs on every decoded reply that is
  // not an "error" reply.
  template <class F>
  auto exchange(Json command, F&& check) {
    return exchangeFor([command = std::move(command)](const RunnerClientSession&) { return command; },
                       std::forward<F>(check));
  }
  template <class F>
  auto exchangeFor(const CommandBuilder& builder, F&& check)
      -> std::invoke_result_t<F&, const RunnerClientSession&, const RunnerReply&> {
    using R = std::invoke_result_t<F&, const RunnerClientSession&, const RunnerReply&>;
    if constexpr (std::is_void_v<R>) {
      exchangeWith(builder, [&](const RunnerClientSession& s, const RunnerReply& r) { check(s, r); });
    } else {
      std::optional<R> result;
      exchangeWith(builder, [&](const RunnerClientSession& s, const RunnerReply& r) { result.emplace(check(s, r)); });
      return std::move(*result);
    }
  }

  // A mutating command {"operation", "request": {"version", "conversation_id", "command_id",
  // "expected_revision", body...}} answered by a checked receipt.
  RunnerCommandReceipt mutation(std::string_view operation, const std::string& conversationId,
                                const std::string& commandId, std::int64_t expectedRevision,
                                const CommandBuilder& bodyBuilder);

  // The session box around an encrypted frame, for the host the transport names now.
  platform::Bytes boxed(const RunnerClientSession& session, const platform::Bytes& frame) const;

  // Conversations and turns.
  RunnerConversationPage conversations(const std::optional<std::string>& afterConversation);
  std::int64_t create(const std::string& conversationId, RunnerConversationScope scope);
  void prepare(const std::string& conversationId);
  std::string retitle(const std::string& conversationId);
  Json turnTrace(const std::string& conversationId, const std::string& turnId);
  RunnerSnapshot snapshot(const std::string& conversationId, std::int32_t afterMessage);
  RunnerTurnView turn(const std::string& conversationId, const std::string& turnId);

  // Family, trust and agents.
  RunnerTrust trust(const std::vector<RunnerListHead>& heads);
  RunnerAgentListStatus agentListHead(const RunnerAgentListHead& head);
  RunnerAgentLinkRequest agentLinkLookup(const std::string& code);
  void agentLinkDecline(const std::string& requestId);
  RunnerActionProposalOutcome actionProposal(const std::string& proposalId, std::int64_t expectedRevision,
                                             RunnerProposalDecision decision);
  void agentContext(const std::string& timeZone);
  RunnerProof runnerProof(std::int64_t incarnation, const std::string& genesisHash);
  RunnerPersonalRecipientProof personalRecipientProof(std::int64_t incarnation);
  RunnerInviteEmailStatus inviteEmail(const std::string& invitationId, const platform::Bytes& secret,
                                      const std::string& recipientEmail);
  // None when the runner has no router report, or does not know the command.
  std::optional<RunnerRouterReport> inference();

  // One user message as a new turn.
  RunnerCommandReceipt submit(const std::string& conversationId, const std::string& commandId,
                              const std::string& turnId, std::int64_t expectedRevision, const std::string& text,
                              const std::optional<RunnerUserContext>& userContext,
                              const std::vector<RunnerAttachment>& attachments);

  // The device's answer to the runner's tool request: "device_answer" with the place, or
  // without "location" when the device has none to give.
  void answerDeviceRequest(const std::string& conversationId, const std::string& turnId, const std::string& requestId,
                           const std::optional<model::GeographicLocation>& location);

  // The progress of one turn after the cursor, checked.
  RunnerProgress progress(const std::string& conversationId, const std::string& turnId,
                          const std::optional<RunnerProgressCursor>& after);

  // Review, retry and move.
  RunnerCommandReceipt accept(const std::string& conversationId, const std::string& commandId,
                              const std::string& turnId, std::int64_t expectedRevision, const std::string& draftSha256);
  RunnerCommandReceipt deny(const std::string& conversationId, const std::string& commandId, const std::string& turnId,
                            std::int64_t expectedRevision);
  RunnerCommandReceipt cancel(const std::string& conversationId, const std::string& commandId,
                              const std::string& turnId, std::int64_t expectedRevision);
  RunnerCommandReceipt retry(const std::string& conversationId, const std::string& commandId,
                             const std::string& turnId, std::int64_t expectedRevision);
  std::int64_t moveToFamily(const std::string& conversationId);

  // The live progress of one turn: cold; each collection opens the runner's stream, hands on
  // every checked progress (the next frame is read only after the consumer returns), then the
  // conversation's title to `onTitle`, and reopens once after a runner key change.
  platform::Flow<RunnerProgress> progressUpdates(std::string conversationId, std::string turnId,
                                                 std::optional<RunnerProgressCursor> after, TitleCallback onTitle);

  encryption::ICryptoBox& crypto() const { return *crypto_; }
  void setReleaseObserverForTests(ReleaseObserver observer) { releaseObserver_ = std::move(observer); }

 private:
  using Check = std::function<void(const RunnerClientSession&, const RunnerReply&)>;
  class ProgressStream;

  void connection(const std::function<void(const RunnerConnectionIdentity&, RunnerClient&)>& block);
  // `secrets` join the command's members in the request frame only.
  void exchangeWith(const CommandBuilder& builder, const Check& check,
                    const std::vector<RunnerSecretMember>& secrets = {});
  void exchangeOnce(const RunnerClientSession& session, const Json& command, const Check& check,
                    const std::vector<RunnerSecretMember>& secrets);
  void exchangeAttempt(const RunnerClientSession& session, const Json& command, const Check& check,
                       const std::vector<RunnerSecretMember>& secrets);
  RunnerCommandReceipt transition(const std::string& conversationId, const std::string& commandId,
                                  const std::string& turnId, std::int64_t expectedRevision,
                                  const CommandBuilder& actionBuilder);
  Json acceptProof(const RunnerClientSession& session, const std::string& conversationId, const std::string& turnId,
                   std::int64_t revision, const std::string& draftSha256);
  void release(std::string_view name, platform::Bytes& buffer) const;

  std::shared_ptr<IRunnerClientSessionSource> sessions_;
  std::shared_ptr<IRunnerCommandTransport> transport_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<IRunnerAnchor> anchor_;
  std::shared_ptr<encryption::IRecordLists> lists_;
  mutable encryption::RunnerTransportCipher cipher_;
  ReleaseObserver releaseObserver_;

  friend RunnerProgress requireValidProgress(const RunnerClient& client, const RunnerClientSession& session,
                                             const RunnerReply& reply, std::string_view conversationId,
                                             std::string_view turnId, const std::optional<RunnerProgressCursor>& after);
};

// The one gate of every "progress" reply: checks it against the session, conversation, turn
// and cursor, cleans the completion's title and reads the loose timing and context figures
// (a mismatch drops the figure, never the reply). Throws RunnerClientException PROTOCOL.
RunnerProgress requireValidProgress(const RunnerClient& client, const RunnerClientSession& session,
                                    const RunnerReply& reply, std::string_view conversationId, std::string_view turnId,
                                    const std::optional<RunnerProgressCursor>& after);

// The request frame {"access_token","command"} written straight into one buffer (no JSON object
// ever holds the token); the caller wipes it. `secrets` follow the command's own members, each
// under a key the command does not have.
platform::Bytes runnerRequestFrame(const std::string& accessToken, const Json& command,
                                   const std::vector<RunnerSecretMember>& secrets = {});

}  // namespace vorla::runner

template <>
struct std::hash<vorla::runner::RunnerConnectionIdentity> {
  std::size_t operator()(const vorla::runner::RunnerConnectionIdentity& identity) const noexcept;
};
