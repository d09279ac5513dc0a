/*
 * Carries a command to the runner and brings back a checked reply. exchangeWith takes a session
 * from the source, builds the command once and hands it to exchangeOnce, which runs
 * exchangeAttempt under the key-change rule. An attempt writes the plain frame, encrypts it for
 * the runner, boxes it for the host, then opens, decodes and checks the reply. Two repeats are
 * nested: the inner one for a changed key, the outer one for an unanchored account. Both resend
 * the same command under a new request id. connection pins a group of commands to one session by
 * handing out a second client over a fixed source.
 */
#include "shared/runner/client/runner_client.hpp"

#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/encryption/protocol/runner_session_box.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/client/client_rules.hpp"
#include "shared/runner/sealed_exchange.hpp"

namespace vorla::runner {

using platform::Bytes;
using client::check;
using client::checkedReceipt;
using client::protocolFailure;
using client::require;
using encryption::RunnerFrameContext;
using encryption::RunnerFrameDirection;

namespace {

// Runs every block with the one session it was made over.
class OneSessionSource final : public IRunnerClientSessionSource {
 public:
  explicit OneSessionSource(const RunnerClientSession& session) : session_(session) {}
  void withSession(const std::function<void(const RunnerClientSession&)>& block) override { block(session_); }

 private:
  // Borrowed, not copied: the session must outlive this source and every client built over it, so
  // a block run by connection must not keep its client after it returns.
  const RunnerClientSession& session_;
};

// The failure rule of the guarded steps: runner failures, key changes, cancellation and
// non-ordinary failures pass; any other failure says the peer broke the protocol.
[[noreturn]] void rethrowGuarded() {
  // Call this only inside a catch handler: the bare throw below rethrows the exception being
  // handled, and with none active it would end the program.
  const auto error = std::current_exception();
  try {
    throw;
  } catch (const RunnerClientException&) {
    throw;
  } catch (const RunnerKeyChangedException&) {
    throw;
  } catch (...) {
    // Still inside the handler, so this throw passes the original on. An ordinary failure falls
    // through to protocolFailure instead, including one thrown by a caller's check.
    if (!platform::isOrdinaryFailure(error)) throw;
  }
  protocolFailure();
}

// JSON string escaping as the compact writer does it: quote, backslash and the C0 controls;
// every other byte (UTF-8 included) as it is.
std::size_t escapedLength(std::string_view text) {
  // Starts at 2 for the surrounding quotes. The text a, quote, newline gives 2 + 1 + 2 + 2 = 7.
  // This count must stay in step with appendEscaped, because the frame's single reservation relies
  // on it.
  std::size_t length = 2;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
      length += 2;
    } else if (c < 0x20) {
      length += 6;
    } else {
      length += 1;
    }
  }
  return length;
}

void appendEscaped(Bytes& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': appendText(out, "\\\""); break;
      case '\\': appendText(out, "\\\\"); break;
      case '\b': appendText(out, "\\b"); break;
      case '\f': appendText(out, "\\f"); break;
      case '\n': appendText(out, "\\n"); break;
      case '\r': appendText(out, "\\r"); break;
      case '\t': appendText(out, "\\t"); break;
      default:
        if (c < 0x20) {
          appendText(out, "\\u00");
          out.push_back(static_cast<std::uint8_t>(kDigits[c >> 4]));
          out.push_back(static_cast<std::uint8_t>(kDigits[c & 0x0F]));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

// With token t, command {"a":1} and a secret k of bytes 0A FF, the frame is
// {"access_token":"t","command":{"a":1,"k":"0aff"}}. The argument checks run before any buffer
// exists, so a refusal leaves nothing to wipe.
Bytes runnerRequestFrame(const std::string& accessToken, const Json& command,
                         const std::vector<RunnerSecretMember>& secrets) {
  static constexpr std::string_view kHead = "{\"access_token\":";
  static constexpr std::string_view kMiddle = ",\"command\":";
  // appendEscaped copies bytes from 0x80 up unchanged, so a malformed token would otherwise end up
  // in the JSON as it is.
  if (!platform::isValidUtf8(accessToken)) throw platform::CharacterCodingError("Access token is not UTF-8");
  if (!secrets.empty()) {
    // Secrets are spliced in before the last character of the command's text, which is a closing
    // brace only for an object. A key the command already has would appear twice.
    require(command.is_object());
    for (const auto& secret : secrets) require(platform::isValidUtf8(secret.key) && !command.contains(std::string(secret.key)));
  }
  std::string commandText = compactJson(command);
  Bytes frame;
  try {
    // Sized once, so the buffer never moves and leaves no copy of the token or a secret behind;
    // both are written straight into it, never through a JSON value.
    std::size_t secretsLength = 0;
    // The 4 covers the comma, the colon and the value's two quotes. Key k with two bytes needs 3 +
    // 4 + 4 = 11, the length of ,"k":"0aff". The first secret of an empty command has no comma, so
    // the sum is then one byte too large, never too small.
    for (const auto& secret : secrets) secretsLength += escapedLength(secret.key) + 2 * secret.value.size() + 4;
    frame.reserve(kHead.size() + escapedLength(accessToken) + kMiddle.size() + commandText.size() + secretsLength +
                  1);
    appendText(frame, kHead);
    appendEscaped(frame, accessToken);
    appendText(frame, kMiddle);
    if (secrets.empty()) {
      appendText(frame, commandText);
    } else {
      // Before the command's closing brace: `,"key":"hex"` for each.
      bool first = command.empty();
      // Drops the closing brace, which is put back after the secrets. {"a":1} leaves {"a":1 and
      // the first secret needs a comma; {} leaves just { and it must not have one.
      appendText(frame, std::string_view(commandText).substr(0, commandText.size() - 1));
      for (const auto& secret : secrets) {
        if (!first) frame.push_back(',');
        first = false;
        appendEscaped(frame, secret.key);
        appendText(frame, ":\"");
        appendHex(frame, secret.value);
        frame.push_back('"');
      }
      frame.push_back('}');
    }
    frame.push_back('}');
  } catch (...) {
    platform::wipe(commandText);
    platform::wipe(frame);
    throw;
  }
  platform::wipe(commandText);
  return frame;
}

// cipher_ is built from the member crypto_ because the parameter has already been moved from.
// crypto_ must therefore stay declared before cipher_.
RunnerClient::RunnerClient(std::shared_ptr<IRunnerClientSessionSource> sessions,
                           std::shared_ptr<IRunnerCommandTransport> transport,
                           std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<IRunnerAnchor> anchor,
                           std::shared_ptr<encryption::IRecordLists> lists)
    : sessions_(std::move(sessions)),
      transport_(std::move(transport)),
      crypto_(std::move(crypto)),
      anchor_(std::move(anchor)),
      lists_(std::move(lists)),
      cipher_(crypto_) {}

void RunnerClient::release(std::string_view name, Bytes& buffer) const {
  crypto_->wipe(buffer);
  if (releaseObserver_) releaseObserver_(name, buffer);
}

// The observer is copied by hand since the constructor does not take it. Commands sent through the
// bound client do not ask the original source for a session again.
void RunnerClient::connection(const std::function<void(const RunnerConnectionIdentity&, RunnerClient&)>& block) {
  sessions_->withSession([&](const RunnerClientSession& session) {
    isValidRunnerConnection(session);
    RunnerClient bound(std::make_shared<OneSessionSource>(session), transport_, crypto_, anchor_, lists_);
    bound.releaseObserver_ = releaseObserver_;
    const RunnerConnectionIdentity identity{session.accountId, session.familyId, session.enrollmentId,
                                            session.generation, session.deviceKeyId};
    block(identity, bound);
  });
}

Bytes RunnerClient::boxed(const RunnerClientSession& session, const Bytes& frame) const {
  // Asked on every call: a send repeated after a key change seals to the fresh routing key.
  const auto host = transport_->host(session.endpoint);
  return encryption::RunnerSessionBox(crypto_).seal(session.deviceSeed, host->routingPublicKey, session.accessToken,
                                                     frame);
}

void RunnerClient::warm() {
  sessions_->withSession([&](const RunnerClientSession& session) {
    isValidRunnerConnection(session);
    crypto_->initialize();
    encryption::CryptoKeyPair keys = crypto_->seedKeypair(session.deviceSeed);
    // Only the public key is needed, for the frame context; the cipher is given the seed itself.
    // The derived secret key is wiped before anything else can fail.
    crypto_->wipe(keys.secretKey);
    const RunnerFrameContext context(RunnerFrameDirection::REQUEST, session.enrollmentId, session.generation,
                                     session.deviceKeyId, model::randomUuid(model::defaultRandomSource()), 0,
                                     keys.publicKey);
    const Bytes body{'{', '}'};
    const Bytes frame = cipher_.encrypt(context, session.deviceSeed, session.runnerPublicKey, body);
    transport_->warm(session.endpoint, boxed(session, frame));
  });
}

void RunnerClient::exchangeWith(const CommandBuilder& builder, const Check& check,
                                const std::vector<RunnerSecretMember>& secrets) {
  sessions_->withSession([&](const RunnerClientSession& session) {
    isValidRunnerConnection(session);
    const Json command = builder(session);
    try {
      exchangeOnce(session, command, check, secrets);
      return;
    } catch (const RunnerClientException& e) {
      // Only an unanchored failure with an anchor at hand goes on to the repeat. A failure of the
      // second exchange, even the same one, passes to the caller, so this cannot loop.
      if (e.failure() != RunnerClientFailure::UNANCHORED || !anchor_) throw;
    }
    anchor_->present(session);
    // The builder is not run again, so a mutation repeats with the same command_id and
    // expected_revision.
    exchangeOnce(session, command, check, secrets);
  });
}

void RunnerClient::exchangeOnce(const RunnerClientSession& session, const Json& command, const Check& check,
                                const std::vector<RunnerSecretMember>& secrets) {
  // The whole attempt is the unit of repetition, so a repeat also draws a new request id and looks
  // up the host's routing key again.
  withFreshRequestAfterKeyChange([&] { exchangeAttempt(session, command, check, secrets); });
}

void RunnerClient::exchangeAttempt(const RunnerClientSession& session, const Json& command, const Check& check,
                                   const std::vector<RunnerSecretMember>& secrets) {
  crypto_->initialize();
  encryption::CryptoKeyPair keys = crypto_->seedKeypair(session.deviceSeed);
  crypto_->wipe(keys.secretKey);
  const std::string requestId = model::randomUuid(model::defaultRandomSource());
  // Stays outside the try: a refused argument reaches the caller as it is, not as a protocol
  // failure.
  Bytes frame = runnerRequestFrame(session.accessToken, command, secrets);
  try {
    const RunnerFrameContext request(RunnerFrameDirection::REQUEST, session.enrollmentId, session.generation,
                                     session.deviceKeyId, requestId, 0, keys.publicKey);
    const Bytes encrypted = cipher_.encrypt(request, session.deviceSeed, session.runnerPublicKey, frame);
    // Exactly 1,048,576 bytes still pass. The throw comes before boxing, so an oversized frame is
    // never sent, and the handler below still wipes the plain frame.
    if (encrypted.size() > MAX_FRAME_BYTES) protocolFailure();
    const Bytes replyFrame = transport_->exchange(session.endpoint, boxed(session, encrypted));
    // Differs from the request context only in direction. Request id, number and public key are
    // repeated so that the reply is opened as the answer to this very request.
    const RunnerFrameContext response(RunnerFrameDirection::RESPONSE, session.enrollmentId, session.generation,
                                      session.deviceKeyId, requestId, 0, keys.publicKey);
    Bytes opened = cipher_.decrypt(response, session.deviceSeed, session.runnerPublicKey, replyFrame);
    try {
      // A view into the opened buffer, so decoding and the check must finish before that buffer is
      // released.
      const std::string_view text(reinterpret_cast<const char*>(opened.data()), opened.size());
      if (!platform::isValidUtf8(text)) throw platform::CharacterCodingError("Runner reply is not UTF-8");
      const RunnerReply reply = decodeRunnerReply(text);
      if (const auto* error = std::get_if<reply::Error>(&reply)) {
        // Thrown as a runner failure, which rethrowGuarded lets through; that is how exchangeWith
        // gets to see UNANCHORED.
        throw RunnerClientException(runnerFailureOf(error->code), error->code);
      }
      check(session, reply);
    } catch (...) {
      release("reply", opened);
      throw;
    }
    release("reply", opened);
  } catch (...) {
    release("frame", frame);
    rethrowGuarded();
  }
  release("frame", frame);
}

RunnerCommandReceipt RunnerClient::mutation(std::string_view operation, const std::string& conversationId,
                                            const std::string& commandId, std::int64_t expectedRevision,
                                            const CommandBuilder& bodyBuilder) {
  // Checked before a session is taken, so bad ids or a negative revision cost no round trip.
  // Revision 0 is allowed.
  require(isCanonicalUuid(conversationId) && isCanonicalUuid(commandId) && expectedRevision >= 0);
  const std::string word(operation);
  auto builder = [&](const RunnerClientSession& session) {
    const Json body = bodyBuilder(session);
    Json inner = Json::object();
    inner["version"] = PROTOCOL_VERSION;
    inner["conversation_id"] = conversationId;
    inner["command_id"] = commandId;
    inner["expected_revision"] = expectedRevision;
    // A body key equal to an envelope key replaces that value where it stands.
    for (const auto& [key, value] : body.items()) inner[key] = value;
    Json command = Json::object();
    command["operation"] = word;
    command["request"] = std::move(inner);
    return command;
  };
  return exchangeFor(builder, [&](const RunnerClientSession&, const RunnerReply& reply) {
    // The receipt is held against the id and revision passed in by the caller.
    return checkedReceipt(reply, commandId, expectedRevision);
  });
}

}  // namespace vorla::runner

// Mixes the same five fields that equality compares, so equal identities hash alike; a field added
// here must also take part in equality. Each step multiplies by 31 first, which makes order count:
// 5 then 7 gives 162, 7 then 5 gives 222. Overflow wraps, as size_t is unsigned.
std::size_t std::hash<vorla::runner::RunnerConnectionIdentity>::operator()(
    const vorla::runner::RunnerConnectionIdentity& identity) const noexcept {
  std::size_t h = std::hash<std::string>{}(identity.accountId);
  auto mix = [&h](std::size_t v) { h = h * 31 + v; };
  mix(std::hash<std::string>{}(identity.familyId));
  mix(std::hash<std::string>{}(identity.enrollmentId));
  mix(std::hash<std::int64_t>{}(identity.generation));
  mix(std::hash<std::string>{}(identity.deviceKeyId));
  return h;
}
