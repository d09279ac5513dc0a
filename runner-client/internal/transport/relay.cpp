/*
 * Forwards one client request to a runner endpoint and maps the outcome to a reply. The operation
 * name picks a row of a fixed table, which sets path, content type, size limit, body check and
 * retry. The body arrives as base64 and is decoded and checked before anything is sent. A
 * successful answer's body is passed back without being parsed; other statuses become error words.
 */
#include "runner-client/internal/support/fault.hpp"
#include "runner-client/internal/support/patterns.hpp"
#include "runner-client/internal/transport/envelope.hpp"
#include "runner-client/internal/transport/stage.hpp"
#include "runner-client/internal/transport/transport.hpp"

namespace vorla::runnerclient {

namespace {

struct RelayRoute {
  std::string_view operation;
  std::string_view path;
  std::string_view contentType;
  // Bounds the request and also caps the reply. With sessionBox it bounds only the frame, so at
  // 65778 the whole box may reach 6 + 20480 + 65778 = 86264 bytes.
  std::size_t limit;
  bool sessionBox;
  bool retry;
  long success;
};

constexpr RelayRoute kRoutes[] = {
    {"command", "/commands", "application/octet-stream", 2097394, true, false, 200},
    {"guard", "/guard", "application/octet-stream", 65778, true, false, 200},
    {"recovery", "/recovery", "application/octet-stream", 65778, true, false, 200},
    {"join", "/join", "application/octet-stream", 65778, true, false, 200},
    {"warm", "/warm", "application/octet-stream", 1024, true, false, 204},
    {"identity", "/identity", "application/json", 4096, false, true, 200},
    {"activate", "/activate", "application/json", 4096, false, true, 200},
};

}  // namespace

Reply Gateway::relay(const std::string& operation, const std::string& endpoint, const SecretBytes& bodyText) {
  const RelayRoute* route = nullptr;
  for (const auto& r : kRoutes)
    if (r.operation == operation) route = &r;
  if (route == nullptr) return errorReply("protocol");

  SecretBytes body;
  // An empty body decodes without error, so refusing it is left to the checks that follow.
  if (!decodeBase64Strict(asText(bodyText), body)) return errorReply("protocol");
  if (route->sessionBox) {
    if (!validEnvelope(body, route->limit)) return errorReply("protocol");
  } else {
    if (body.size() > route->limit) return errorReply("protocol");
    if (operation == "identity" && !validIdentityQuery(body)) return errorReply("protocol");
  }

  std::string contentType(route->contentType);
  HttpResponse response;
  try {
    response = send(Context::withTimeout(settings_.relayLimit), endpoint, "POST", std::string(route->path), contentType,
                    contentType, body, settings_.relayLimit, route->retry, route->limit);
  } catch (const std::exception&) {
    auto error = std::current_exception();
    if (hasFault(error, Fault::Request)) return errorReply("protocol");
    return refused(error);
  }

  long status = response.status;
  // warm carries no reply body: 204 gives the empty reply, and a 200 is a protocol error, not a
  // success.
  if (operation == "warm") {
    if (status == 204) return Reply{};
    if (status == 200) return errorReply("protocol");
  } else if (status == route->success) {
    if (!mediaTypeIs(response.contentType, contentType) || response.overLimit || response.bodyError)
      return errorReply("protocol");
    Reply reply;
    reply.body = std::move(response.body);
    return reply;
  }
  if (status == 401 || status == 403) return errorReply("authorization");
  if (status == 429) return errorReply("busy");
  // A 404 means absent for these two operations only; for the others it falls through to
  // unavailable.
  if (status == 404 && (operation == "identity" || operation == "warm")) return errorReply("absent");
  return errorReply("unavailable");
}

}  // namespace vorla::runnerclient
