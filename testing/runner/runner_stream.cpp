// The progress stream of one turn. Its frames are made one at a time, as the reader takes them:
// - the turn's author follows the generation: each preview as it is generated (what was
//   generated before the stream opened, or at or before the command's cursor, is not streamed
//   again), then the finishing progress, then the title;
// - another member is sent where the turn stands, then each change of it until it ends, then
//   the title; a turn that does not change for a while ends her stream, and she reads again.
#include <chrono>

#include "platform/bytes/random.hpp"
#include "testing/runner/runner_core.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;
namespace reply = runner::reply;
using Opened = LocalRunner::Core::Opened;

namespace {

constexpr const char* kStreamType = "application/vnd.vorla.runner-stream";
// How long another member's stream waits for the turn to change before it ends.
constexpr std::chrono::seconds kQuietStreamEnd{10};

}  // namespace

struct LocalRunner::Core::Stream {
  Opened opened;
  std::string conversationId;
  std::string turnId;
  std::optional<RunnerFault> fault;
  std::optional<std::string> error;  // one sealed error frame, then the end
  bool follows = true;               // the reader is the turn's author
  std::size_t previews = 0;          // previews sent, generated before the stream or at or before the cursor
  int stage = 0;                     // 0 previews (or the turn as it stands), 1 the turn's end, 2 title, 3 end
  std::size_t shows = 0;             // the previews the frame made last shows
  std::int64_t shownRevision = 0;    // the turn's revision the frame made last shows
};

void LocalRunner::Core::sending(const Stream& stream) {
  std::lock_guard lock(mutex);
  auto it = conversations.find(stream.conversationId);
  if (it == conversations.end() || !stream.follows) return;
  for (auto& turn : it->second.turns) {
    if (turn.id == stream.turnId && turn.status == RunnerTurnStatus::GENERATING)
      turn.generated = std::max(turn.generated, stream.shows);
  }
}

std::optional<std::string> LocalRunner::Core::nextFrame(Stream& stream) {
  std::unique_lock lock(mutex);
  if (stream.error) {
    if (stream.stage > 0) return std::nullopt;
    stream.stage = 3;
    return replyText(reply::Error{*stream.error});
  }
  const auto turnNow = [&]() -> Turn* {
    auto it = conversations.find(stream.conversationId);
    if (it == conversations.end()) return nullptr;
    for (auto& turn : it->second.turns)
      if (turn.id == stream.turnId) return &turn;
    return nullptr;
  };
  Turn* turn = turnNow();
  if (turn == nullptr) return std::nullopt;
  Conversation& conversation = conversations.at(stream.conversationId);
  const Reader reader = stream.opened.reader();

  if (!stream.follows && stream.stage < 2) {
    if (stream.stage == 1) {
      const bool changed = changes.wait_for(lock, kQuietStreamEnd, [&] {
        Turn* current = turnNow();
        return stopping || current == nullptr || current->revision != stream.shownRevision;
      });
      turn = turnNow();
      if (!changed || stopping || turn == nullptr) return std::nullopt;
    }
    stream.stage = turn->status == RunnerTurnStatus::GENERATING ? 1 : 2;
    stream.shownRevision = turn->revision;
    return replyText(progressFor(conversations.at(stream.conversationId), *turn, reader));
  }

  if (stream.stage == 0) {
    if (turn->status == RunnerTurnStatus::GENERATING && stream.previews < streamedEvents(*turn)) {
      stream.shows = ++stream.previews;
      return replyText(previewFor(conversation, *turn, stream.previews));
    }
    stream.stage = 1;
  }
  if (stream.stage == 1) {
    // A device may have ended the turn meanwhile (a deletion cancels it), or deleted the chat.
    try {
      if (!follow(conversation)) throw CommandError{"not_authorized"};
    } catch (const CommandError& error) {
      stream.stage = 3;
      return replyText(reply::Error{error.code});
    }
    const Conversation before = conversation;
    try {
      finish(conversation, *turn);
    } catch (const CommandError& error) {
      conversation = before;
      stream.stage = 3;
      return replyText(reply::Error{error.code});
    }
    changes.notify_all();
    // A turn waiting for its device ends the stream with that request.
    stream.stage = turn->status == RunnerTurnStatus::GENERATING ? 3 : 2;
    if (turn->status == RunnerTurnStatus::GENERATING) stream.shows = streamedEvents(*turn);
    return replyText(progressFor(conversation, *turn, reader));
  }
  if (stream.stage == 2) {
    stream.stage = 3;
    return replyText(reply::Title{conversation.id,
                                  conversation.title.value_or(turn->script.title.value_or(firstTitle(conversation)))});
  }
  return std::nullopt;
}

Reply LocalRunner::Core::progressStream(const std::shared_ptr<Core>& self, const LoggedRequest& request) {
  RunnerLogEntry entry{"/progress-stream"};
  auto opened = open(request.body, false, entry);
  if (auto* refusal = std::get_if<Refusal>(&opened)) {
    entry.outcome = std::to_string(refusal->status) + " " + refusal->reason;
    record(entry);
    return Reply{refusal->status, refusal->reason, "text/plain"};
  }
  auto stream = std::make_shared<Stream>();
  stream->opened = std::get<Opened>(std::move(opened));
  const Json& command = stream->opened.command;
  entry.operation = operationOf(command);
  stream->opened.departed = departedAuthors(stream->opened, conversationIdOf(command));
  {
    std::lock_guard lock(mutex);
    stream->fault = takeFault(streamFault);
    if (stream->fault && stream->fault->httpStatus != 0) {
      entry.outcome = std::to_string(stream->fault->httpStatus) + " scripted";
      log.push_back(entry);
      return Reply{stream->fault->httpStatus, "scripted", "text/plain"};
    }
    if (stream->fault && stream->fault->errorCode) stream->error = stream->fault->errorCode;
    try {
      if (entry.operation != "progress") throw CommandError{"invalid_request"};
      requireVersion(command);
      stream->conversationId = idOf(command, "conversation_id");
      stream->turnId = idOf(command, "turn_id");
      endDepartedTurns(stream->opened, stream->conversationId);
      Conversation& conversation = conversationFor(stream->opened, stream->conversationId);
      const Turn& turn = turnOf(conversation, stream->turnId);
      stream->follows = followsGeneration(turn, stream->opened.reader());
      // The stream follows the generation from where it is: what was generated before it
      // opened is not streamed again (the "progress" command reads it), nor what a cursor
      // the command carries has had.
      stream->previews = std::max(turn.generated, previewsBefore(command, turn));
    } catch (const CommandError& error) {
      if (!stream->error) stream->error = error.code;
    }
    entry.outcome = stream->error ? "200 stream error " + *stream->error : "200 stream";
    log.push_back(entry);
  }
  Reply reply{200, "", kStreamType};
  reply.stream = BodyStream::once([self, stream](const BodyStream::Write& write) {
    std::int64_t sequence = 0;
    while (auto text = self->nextFrame(*stream)) {
      std::int64_t sealedSequence = sequence;
      std::string requestId = stream->opened.requestId;
      const auto& fault = stream->fault;
      if (fault && sequence == fault->at) {
        if (fault->stall) self->server->hold();
        if (fault->frame == FrameFault::SkippedSequence) sealedSequence = sequence + 1;
        if (fault->frame == FrameFault::RepeatedSequence) sealedSequence = sequence - 1;
        if (fault->frame == FrameFault::OtherRequest) requestId = platform::randomUuidV4();
      }
      const Bytes sealed = self->seal(stream->opened, sealedSequence, requestId, *text);
      const std::string framed = frame(std::string(sealed.begin(), sealed.end()));
      self->sending(*stream);
      if (!write(framed.data(), framed.size())) return false;
      ++sequence;
    }
    return true;
  });
  return reply;
}

}  // namespace vorla::localservices
