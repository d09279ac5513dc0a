/*
 * Runs one HTTP exchange on a libcurl easy handle driven by its own multi handle, so the loop in
 * perform can wake at short intervals and notice an ended context. The three callbacks share one
 * Transfer on perform's stack: one notes when a final answer head is complete, one passes body
 * bytes to the sink or the response, one watches the context and the peer's silence. After the
 * loop those marks and the curl result decide between returning a response and throwing
 * TransportError. A pooled handle goes back only after CURLE_OK; otherwise it is destroyed along
 * with its connections.
 */
#include "runner-client/internal/http/exchange.hpp"

#include <algorithm>
#include <mutex>

namespace vorla::runnerclient {

namespace {
struct GlobalInit {
  GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
// The function-local static lets concurrent first callers run curl_global_init exactly once.
void ensureGlobalInit() { static GlobalInit once; }
}  // namespace

// Connections made while the easy handle is in the multi handle stay in the multi's cache, so the
// two must be kept together for a later request to reuse them. Either pointer may be null after
// construction; perform checks both.
class CurlHandle {
 public:
  CurlHandle() {
    ensureGlobalInit();
    multi = curl_multi_init();
    easy = curl_easy_init();
  }
  ~CurlHandle() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
};

// The mutex guards only the idle list. A handle that was taken is no longer in it, so its user
// works on it without the lock.
struct ConnectionPool::State {
  std::mutex mutex;
  std::vector<std::unique_ptr<CurlHandle>> idle;
};

ConnectionPool::ConnectionPool() : state_(std::make_unique<State>()) {}
ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<CurlHandle> ConnectionPool::take() {
  std::lock_guard lock(state_->mutex);
  if (state_->idle.empty()) return std::make_unique<CurlHandle>();
  // The handle returned last is taken first, as its connections have had the least time to be
  // closed by the peer.
  auto handle = std::move(state_->idle.back());
  state_->idle.pop_back();
  return handle;
}

void ConnectionPool::give(std::unique_ptr<CurlHandle> handle) {
  std::lock_guard lock(state_->mutex);
  // At eight idle handles a further one stays in the parameter and is destroyed with it, which
  // closes its connections.
  if (state_->idle.size() < 8) state_->idle.push_back(std::move(handle));
}

void ConnectionPool::closeIdle() {
  // Declared before the lock so that it is destroyed after it: the connections close with the
  // mutex already released.
  std::vector<std::unique_ptr<CurlHandle>> dropped;
  std::lock_guard lock(state_->mutex);
  dropped.swap(state_->idle);
}

namespace {

struct Transfer {
  const HttpRequest* request = nullptr;
  CURL* easy = nullptr;
  HttpResponse response;
  // Status of the head being read, which may be an interim 1xx one.
  long headStatus = 0;
  bool headersComplete = false;
  bool sinkStopped = false;
  // The bytes sent and received so far, when they last grew, and whether the peer's silence
  // ended the transfer.
  curl_off_t moved = 0;
  // Counting starts before the connection is made, so connecting without progress is silence too.
  SteadyClock::time_point lastMoved = SteadyClock::now();
  bool silent = false;
};

// One transfer can bring several heads, such as a 100 before the 200, so each status line starts
// afresh. In "HTTP/1.1 200 OK" the space is at 8 and the three characters from 9 give 200.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    auto space = line.find(' ');
    t->headStatus = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    t->headersComplete = false;
  } else if (line == "\r\n" || line == "\n") {
    if (t->headStatus >= 200) t->headersComplete = true;
  }
  return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), length);
  // With a sink the response body stays empty and bodyLimit is not applied.
  if (t->request->sink) {
    long status = 0;
    char* type = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &type);
    if (!t->request->sink(status, type ? std::string(type) : std::string(), bytes)) {
      // Lets perform tell this requested stop from a real write error, as both end in
      // CURLE_WRITE_ERROR.
      t->sinkStopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return length;
  }
  auto& body = t->response.body;
  // The min keeps the unsigned subtraction from wrapping. With a limit of 10 and 7 bytes kept,
  // room is 3; a chunk of 4 is then refused whole and the body stays at 7 bytes.
  std::size_t room = t->request->bodyLimit - std::min(t->request->bodyLimit, body.size());
  if (length > room) {
    t->response.overLimit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  body.insert(body.end(), bytes.begin(), bytes.end());
  return length;
}

// A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. The calls come
// from within curl_multi_perform, so the loop's short polls keep the silence check going while
// nothing arrives.
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->context && t->request->context->done()) return 1;
  const auto now = SteadyClock::now();
  if (received + sent != t->moved) {
    t->moved = received + sent;
    t->lastMoved = now;
  } else if (t->request->silenceTimeout.count() > 0 && now - t->lastMoved >= t->request->silenceTimeout) {
    t->silent = true;
    return 1;
  }
  return 0;
}

}  // namespace

HttpResponse perform(const HttpRequest& request, const TlsSettings& tls, ConnectionPool* pool) {
  auto handle = pool ? pool->take() : std::make_unique<CurlHandle>();
  if (handle->easy == nullptr || handle->multi == nullptr)
    throw TransportError("could not create a transfer", CURLE_FAILED_INIT, 0, false, false, false, false);
  CURL* easy = handle->easy;
  // Clears the options of the previous exchange but keeps the open connections.
  curl_easy_reset(easy);

  Transfer t;
  t.request = &request;
  t.easy = easy;

  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A redirect is handed to the caller as an ordinary 3xx answer.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, tls.httpsOnly ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, tls.verifyPeer ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, tls.verifyPeer ? 2L : 0L);
  curl_blob ca{};
  if (!tls.caPem.empty()) {
    ca.data = const_cast<char*>(tls.caPem.data());
    ca.len = tls.caPem.size();
    // libcurl keeps its own copy, so the option does not point into `tls` once the handle is back
    // in the pool.
    ca.flags = CURL_BLOB_COPY;
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &ca);
  }
  if (!tls.pinnedPublicKey.empty()) curl_easy_setopt(easy, CURLOPT_PINNEDPUBLICKEY, tls.pinnedPublicKey.c_str());
  if (request.timeout.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (request.connectTimeout.count() > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default; without this onProgress would never run.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    // The body is sent straight from the caller's buffer, which outlives the transfer.
    static const char empty = 0;
    // The explicit size lets the body contain zero bytes. An empty span may have a null pointer,
    // which libcurl would take as a body to be read through a callback, hence the stand-by
    // character.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? &empty : reinterpret_cast<const char*>(request.body.data()));
    // Changes only the method word; a PUT is otherwise sent like a POST, body included.
    if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_slist* headers = nullptr;
  for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
  // A body is sent at once; waiting for "100 Continue" would only add a round trip.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  CURLcode result = CURLE_OK;
  curl_multi_add_handle(handle->multi, easy);
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(handle->multi, &running);
    if (mc != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int queued = 0;
      // Stands if the transfer ends without a DONE message, so that case is never taken for
      // success.
      result = CURLE_GOT_NOTHING;
      while (CURLMsg* msg = curl_multi_info_read(handle->multi, &queued))
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
      break;
    }
    if (request.context && request.context->done()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int timeoutMs = 50;
    if (request.context) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(request.context->deadline() - SteadyClock::now());
      // The added millisecond makes up for the truncation: 12.7 ms left becomes 13, so the poll
      // does not end just short of the deadline. The cap of 50 bounds how late a cancel is
      // noticed, since cancelling does not wake the poll.
      timeoutMs = static_cast<int>(std::clamp<long long>(left.count() + 1, 1, 50));
    }
    curl_multi_poll(handle->multi, nullptr, 0, timeoutMs, nullptr);
  }
  // libcurl uses the header list without copying it, so the transfer must be detached before the
  // list is freed. The two options are then cleared because a pooled handle would otherwise keep
  // pointers to freed memory and to this stack frame.
  curl_multi_remove_handle(handle->multi, easy);
  curl_slist_free_all(headers);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

  long status = 0;
  char* type = nullptr;
  long osErrno = 0;
  curl_off_t connectTime = 0;
  curl_off_t tlsTime = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
  curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &tlsTime);
  // libcurl records the connect time only once the whole connection (TLS included) is up; a
  // local port shows that the TCP connection itself was made.
  long localPort = 0;
  curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort);
  t.response.status = status;
  // The text belongs to the handle and must be copied before the handle is given back or
  // destroyed.
  if (type != nullptr) t.response.contentType = type;

  bool contextEnded = request.context && request.context->done();
  if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && (t.response.overLimit || t.sinkStopped))) {
    t.response.stopped = t.sinkStopped;
    if (pool && result == CURLE_OK) pool->give(std::move(handle));
    return std::move(t.response);
  }
  // The head had arrived, so a reset, a time-out or an ended context during the body is reported
  // with the status and the bytes kept so far, not thrown.
  if (t.headersComplete) {
    t.response.bodyError = true;
    return std::move(t.response);
  }
  bool isTls = request.url.rfind("https:", 0) == 0;
  std::string message = curl_easy_strerror(result);
  if (detail[0] != '\0') message += std::string(": ") + detail;
  // The peer's silence is a time-out of the transfer like curl's own.
  if (t.silent && result == CURLE_ABORTED_BY_CALLBACK) {
    result = CURLE_OPERATION_TIMEDOUT;
    message = "no answer within the silence limit";
  }
  // An https handshake that fails after TCP connected has a local port but no TLS time, giving
  // connected true and tlsDone false. For plain http tlsDone is true, as there is no handshake to
  // miss.
  throw TransportError(message, result, osErrno, connectTime > 0 || localPort > 0, !isTls || tlsTime > 0, contextEnded,
                       request.context && request.context->deadlineExceeded());
}

}  // namespace vorla::runnerclient
