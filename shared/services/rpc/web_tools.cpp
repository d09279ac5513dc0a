/*
 * Holds the parts of the web-tool calling convention that need no template: the shared JSON codec,
 * the trimming and cutting of error texts, the token check and the lookup of the HTTP client. The
 * posting template in the header relies on them.
 */
#include "shared/services/rpc/web_tools.hpp"

#include "platform/text/truncation.hpp"

namespace vorla::services {

namespace {

// Trimmed and cut to `units` UTF-16 units; a cut never ends inside a surrogate pair.
std::string trimmedCut(std::string_view text, std::size_t units) {
  return platform::truncateToUtf16Units(platform::trim(text), units);
}

}  // namespace

const model::codec::RecordJson& webToolsJson() {
  static const model::codec::RecordJson json(model::codec::JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false});
  return json;
}

std::string WebToolException::userFacingMessage(const std::string& fallback) const {
  if (!message()) return fallback;
  auto text = trimmedCut(*message(), 500);
  return text.empty() ? fallback : text;
}

WebToolException edgeError(const model::dto::ToolError& error) {
  // Trimming comes before the empty test, so a code of only spaces becomes edge_error.
  auto code = trimmedCut(error.code, 64);
  auto message = trimmedCut(error.message, 500);
  return WebToolException(code.empty() ? "edge_error" : code, message.empty() ? kServiceUnavailableMessage : message);
}

std::string WebToolCaller::requireToken(const WebToolException& signInRequired) const {
  auto token = tokens_->getCurrentToken();
  if (!token || platform::isBlank(*token)) throw signInRequired;
  return *token;
}

std::shared_ptr<platform::HttpClient> WebToolCaller::http() {
  // The lock spans both test and lookup, so concurrent first calls run the factory once.
  std::lock_guard lock(httpMutex_);
  if (!http_) http_ = httpFactory_();
  return http_;
}

}  // namespace vorla::services
