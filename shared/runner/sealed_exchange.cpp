#include "shared/runner/sealed_exchange.hpp"

#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/checks.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::runner {

namespace {

using platform::Bytes;

using checks::protocolFailure;

}  // namespace

Bytes jsonStringBytes(std::string_view text) {
  std::string quoted = Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::strict);
  Bytes out(quoted.begin(), quoted.end());
  platform::wipe(quoted);
  return out;
}

void appendHex(Bytes& out, const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::uint8_t b : bytes) {
    out.push_back(static_cast<std::uint8_t>(kDigits[b >> 4]));
    out.push_back(static_cast<std::uint8_t>(kDigits[b & 0x0F]));
  }
}

void appendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

SealedRunnerExchange::SealedRunnerExchange(std::shared_ptr<encryption::ICryptoBox> crypto)
    : crypto_(std::move(crypto)), cipher_(crypto_) {}

void SealedRunnerExchange::release(std::string_view name, Bytes& buffer) const {
  if (releaseObserver_) {
    crypto_->wipe(buffer);
    releaseObserver_(name, buffer);
    return;
  }
  crypto_->wipe(buffer);
}

Json SealedRunnerExchange::run(Bytes& plaintext, const FrameIdentity& identity, const Send& send,
                               const ReplyHook& hook, const Inspect& inspect,
                               const std::function<bool(const std::exception_ptr&)>& passes) const {
  try {
    crypto_->initialize();
    encryption::CryptoKeyPair keys = crypto_->seedKeypair(identity.deviceSeed);
    crypto_->wipe(keys.secretKey);
    Json reply = withFreshRequestAfterKeyChange(
        [&] { return attempt(plaintext, identity, keys.publicKey, send, hook, inspect); });
    release("plaintext", plaintext);
    return reply;
  } catch (...) {
    release("plaintext", plaintext);
    auto error = std::current_exception();
    if (!platform::isOrdinaryFailure(error)) throw;
    try {
      throw;
    } catch (const RunnerClientException&) {
      throw;
    } catch (...) {
      if (passes && passes(error)) throw;
      protocolFailure();
    }
  }
}

Json SealedRunnerExchange::attempt(const Bytes& plaintext, const FrameIdentity& identity, const Bytes& devicePublicKey,
                                   const Send& send, const ReplyHook& hook, const Inspect& inspect) const {
  const std::string requestId = model::randomUuid(model::defaultRandomSource());
  const encryption::RunnerFrameContext request(encryption::RunnerFrameDirection::REQUEST, identity.enrollmentId,
                                               identity.generation, identity.deviceKeyId, requestId, 0,
                                               devicePublicKey);
  const Bytes frame = cipher_.encrypt(request, identity.deviceSeed, identity.runnerPublicKey, plaintext);
  if (frame.size() > MAX_FRAME_BYTES) protocolFailure();
  const Bytes replyFrame = send(frame);
  if (replyFrame.size() > MAX_FRAME_BYTES) protocolFailure();
  const encryption::RunnerFrameContext response(encryption::RunnerFrameDirection::RESPONSE, identity.enrollmentId,
                                                identity.generation, identity.deviceKeyId, requestId, 0,
                                                devicePublicKey);
  Bytes plainReply = cipher_.decrypt(response, identity.deviceSeed, identity.runnerPublicKey, replyFrame);
  std::string text;
  try {
    if (hook) hook(plainReply);
    text.assign(plainReply.begin(), plainReply.end());
    if (!platform::isValidUtf8(text)) throw platform::CharacterCodingError("Runner reply is not UTF-8");
    Json reply = platform::parseStrict(text);
    platform::wipe(text);
    if (!reply.is_object()) protocolFailure();
    if (inspect) inspect(reply);
    release("plainReply", plainReply);
    return reply;
  } catch (...) {
    platform::wipe(text);
    release("plainReply", plainReply);
    throw;
  }
}

}  // namespace vorla::runner
