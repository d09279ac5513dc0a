// Following one turn live over the runner's streamed channel. Everything of a collection runs
// in the collecting task, so the per-attempt values need no lock.
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/client/client_rules.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::runner {

using client::check;
using client::expectKind;
using client::plainCommand;
using client::protocolFailure;
using client::require;
using encryption::RunnerFrameContext;
using encryption::RunnerFrameDirection;
using platform::Bytes;

// Follows one turn over a sealed stream: attempt seals the request and deliver opens the frames in
// order, validates each progress and passes it to the consumer. Once a progress shows the turn no
// longer generating, one more frame may bring a title, and then reading stops. Delivery records
// how far this got, so attempt can tell a consumer's failure from the runner's and ignore trouble
// after the last progress. The object holds references to the session and arguments, so it must
// not outlive the collection that creates it.
class RunnerClient::ProgressStream {
 public:
  using Consumer = platform::Flow<RunnerProgress>::Emit;

  ProgressStream(RunnerClient& client, const RunnerClientSession& session, Bytes devicePublicKey,
                 const std::string& conversationId, const std::string& turnId,
                 const std::optional<RunnerProgressCursor>& after, const TitleCallback& onTitle)
      : client_(client),
        session_(session),
        devicePublicKey_(std::move(devicePublicKey)),
        conversationId_(conversationId),
        turnId_(turnId),
        after_(after),
        onTitle_(onTitle) {}

  // True when the stream is finished; false when the runner's key changed and it should be
  // opened again.
  bool attempt(const Consumer& consumer) {
    // Each attempt has its own id. It is part of the context of the request and of every reply
    // frame, which ties the replies to this attempt.
    const std::string requestId = model::randomUuid(model::defaultRandomSource());
    Json command = plainCommand("progress");
    command["conversation_id"] = conversationId_;
    command["turn_id"] = turnId_;
    Bytes request = runnerRequestFrame(session_.accessToken, command);
    Delivery delivery;
    try {
      const RunnerFrameContext context(RunnerFrameDirection::REQUEST, session_.enrollmentId, session_.generation,
                                       session_.deviceKeyId, requestId, 0, devicePublicKey_);
      const Bytes sealed = client_.cipher_.encrypt(context, session_.deviceSeed, session_.runnerPublicKey, request);
      if (sealed.size() > MAX_FRAME_BYTES) protocolFailure();
      deliver(requestId, sealed, delivery, consumer);
    } catch (...) {
      // The request frame holds the access token, so it is released on the failure path as well as
      // on success.
      client_.release("frame", request);
      // Kept so that the last handler can ask what kind of failure it was after the rethrow below
      // has sorted it by type.
      const auto error = std::current_exception();
      try {
        throw;
      } catch (const RunnerKeyChangedException&) {
        return false;
      } catch (const RunnerClientException&) {
        // A client failure raised by the consumer, or before the turn ended, goes on to the
        // caller. After the end it no longer matters and the stream counts as finished.
        if (delivery.emitting || !delivery.ended) throw;
        return true;
      } catch (...) {
        if (platform::isCancellation(error) || !platform::isOrdinaryFailure(error)) throw;
        // The consumer's own failure is its own, never the runner's.
        if (delivery.emitting) throw;
        // Whatever fails after the turn's last progress ends the stream normally.
        if (delivery.ended) return true;
      }
      // Other ordinary failures before the end, such as one from the transport, are reported as a
      // protocol failure.
      protocolFailure();
    }
    client_.release("frame", request);
    return true;
  }

 private:
  // Created in attempt and filled in by deliver, so both flags are still readable after an
  // exception has left deliver.
  struct Delivery {
    bool emitting = false;
    bool ended = false;
  };

  void deliver(const std::string& requestId, const Bytes& sealed, Delivery& delivery, const Consumer& consumer) {
    std::int64_t nextSequence = 0;
    // Starts from the caller's cursor on each attempt, so a reopened stream may repeat progress
    // that the consumer has already seen.
    std::optional<RunnerProgressCursor> cursor = after_;
    const Bytes box = client_.boxed(session_, sealed);
    platform::collectWhile(client_.transport_->stream(session_.endpoint, box), [&](const Bytes& frame) {
      // The sequence is part of the context each frame is opened with: the first frame uses 0, the
      // next 1, and so on.
      const RunnerReply reply = open(requestId, nextSequence, frame);
      ++nextSequence;
      if (const auto* error = std::get_if<reply::Error>(&reply)) {
        throw RunnerClientException(runnerFailureOf(error->code));
      }
      // After the final progress a single frame is read and must be a title; returning false then
      // stops the collection.
      if (delivery.ended) {
        title(reply);
        return false;
      }
      RunnerProgress progress = requireValidProgress(client_, session_, reply, conversationId_, turnId_, cursor);
      // Each preview moves the cursor, so the next one is checked against the latest position and
      // not just the starting one.
      if (progress.preview) cursor = progress.preview->cursor();
      const bool generating = progress.turn.status == RunnerTurnStatus::GENERATING;
      // If the consumer throws, the flag stays set, and that is how attempt recognizes the failure
      // as the consumer's own.
      delivery.emitting = true;
      consumer(progress);
      delivery.emitting = false;
      delivery.ended = !generating;
      return true;
    });
  }

  RunnerReply open(const std::string& requestId, std::int64_t sequence, const Bytes& frame) {
    const RunnerFrameContext context(RunnerFrameDirection::RESPONSE, session_.enrollmentId, session_.generation,
                                     session_.deviceKeyId, requestId, sequence, devicePublicKey_);
    Bytes opened = client_.cipher_.decrypt(context, session_.deviceSeed, session_.runnerPublicKey, frame);
    try {
      const std::string_view text(reinterpret_cast<const char*>(opened.data()), opened.size());
      if (!platform::isValidUtf8(text)) throw platform::CharacterCodingError("Runner reply is not UTF-8");
      RunnerReply reply = decodeRunnerReply(text);
      // Released only after decoding, because the text is a view into these bytes.
      client_.release("reply", opened);
      return reply;
    } catch (...) {
      client_.release("reply", opened);
      throw;
    }
  }

  void title(const RunnerReply& reply) {
    const auto& title = expectKind<reply::Title>(reply);
    check(title.conversationId == conversationId_);
    // A title with nothing usable in it is dropped quietly, and the callback itself may be empty.
    if (const auto clean = cleanRunnerTitle(title.title)) {
      if (onTitle_) onTitle_(*clean);
    }
  }

  RunnerClient& client_;
  const RunnerClientSession& session_;
  const Bytes devicePublicKey_;
  const std::string& conversationId_;
  const std::string& turnId_;
  const std::optional<RunnerProgressCursor>& after_;
  const TitleCallback& onTitle_;
};

// Nothing runs until the flow is collected, so bad ids are reported then and not by this call. The
// arguments are captured by value to last until that point.
platform::Flow<RunnerProgress> RunnerClient::progressUpdates(std::string conversationId, std::string turnId,
                                                             std::optional<RunnerProgressCursor> after,
                                                             TitleCallback onTitle) {
  // The flow borrows this client: collect it while the client lives.
  return platform::Flow<RunnerProgress>([this, conversationId = std::move(conversationId), turnId = std::move(turnId),
                                         after = std::move(after),
                                         onTitle = std::move(onTitle)](const platform::Flow<RunnerProgress>::Emit& emit) {
    require(isCanonicalUuid(conversationId) && isCanonicalUuid(turnId));
    sessions_->withSession([&](const RunnerClientSession& session) {
      isValidRunnerConnection(session);
      crypto_->initialize();
      // Only the public key is needed for the frame contexts, so the derived secret key is wiped
      // straight away.
      encryption::CryptoKeyPair keys = crypto_->seedKeypair(session.deviceSeed);
      crypto_->wipe(keys.secretKey);
      ProgressStream stream(*this, session, keys.publicKey, conversationId, turnId, after, onTitle);
      // The second attempt runs only if the first found the runner's key changed. If that happens
      // twice, the turn is reported as unavailable instead of being retried without end.
      if (stream.attempt(emit) || stream.attempt(emit)) return;
      throw RunnerClientException(RunnerClientFailure::UNAVAILABLE);
    });
  });
}

}  // namespace vorla::runner
