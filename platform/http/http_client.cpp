/*
 * Sends HTTP requests through libcurl and returns the response as a stream (`open`) or whole
 * (`execute`). `open` merges headers, runs the hooks, then builds a transfer and drives it until
 * the final headers are in; later reads drive the same transfer further, on the reader's thread.
 * curl's callbacks run inside that driving and fill the headers and the body buffer. An exception
 * in a callback cannot pass through curl's C code, so it is stored and rethrown after curl
 * returns. The client and its transfers share ownership of the handle pool, so a stream may
 * outlive its client.
 */
#include "platform/http/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

#include "platform/async/job.hpp"
#include "platform/json/dom_parse.hpp"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

void ensureCurlInitialised() {
  // A function-local static is initialised once even when several threads arrive together, so
  // curl's global setup is not repeated.
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

std::string trim(std::string_view text) {
  // Carriage return and line feed are in the set because curl passes header lines with their line
  // ending: " 42\r\n" becomes "42", and the blank line ending a header block becomes empty.
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

void requirePositive(const std::optional<std::chrono::milliseconds>& timeout, const char* name) {
  // No value means no limit. Zero is refused as well, since curl reads a zero timeout as a request
  // for its own default rather than as "at once".
  if (timeout && timeout->count() <= 0) {
    throw IllegalArgumentError(std::string("Only positive timeout values are allowed, for infinite timeout use none: ") +
                               name + " = " + std::to_string(timeout->count()) + " ms");
  }
}

}  // namespace

bool sameHeaderName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  // The casts matter too: tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string loggedHeaderValue(std::string_view name, std::string_view value) {
  for (std::string_view secret : {"Authorization", "apikey", "Cookie", "Set-Cookie", "Proxy-Authorization"}) {
    // The whole value is replaced, and names match in any case, so "authorization" is masked like
    // "Authorization".
    if (sameHeaderName(name, secret)) return "***";
  }
  return std::string(value);
}

namespace {

// The lower-case scheme of `url`, or of `relative` resolved against it; empty when unreadable.
std::string schemeOf(const std::string& url, const std::string* relative) {
  CURLU* parsed = curl_url();
  std::string scheme;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      (!relative || curl_url_set(parsed, CURLUPART_URL, relative->c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)) {
    char* part = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
      scheme = part;
      curl_free(part);
    }
  }
  curl_url_cleanup(parsed);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

}  // namespace

std::optional<std::string> refusedRedirect(const std::string& currentUrl, const std::string& location) {
  const std::string from = schemeOf(currentUrl, nullptr);
  const std::string to = schemeOf(currentUrl, &location);
  if (to != "http" && to != "https") {
    return "Redirect refused: " + (to.empty() ? location : to) + " is neither http nor https";
  }
  if (from == "https" && to == "http") return std::string("Redirect refused: https may not lead to http");
  return std::nullopt;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  // The first match wins, so of a repeated header such as Set-Cookie only the first value is
  // returned; the others must be read from `headers`.
  for (const auto& [key, value] : headers) {
    if (sameHeaderName(key, name)) return value;
  }
  return std::nullopt;
}

// The curl handles of one client, kept between its transfers so that a later transfer to the
// same origin reuses the earlier one's connection, DNS answer and TLS session (they live in the
// multi handle's caches and the easy handle's session cache). Each transfer takes a pair for
// itself, so it is still driven only by its calling thread. A pair goes back only after a
// transfer that ended cleanly; anything else (cancelled, aborted, failed, short body) is
// cleaned up with its connections, so a half-read connection is never handed to another
// request. Pools are never shared between clients: differently configured clients never share
// a connection.
class HttpHandlePool {
 public:
  struct Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
  };

  // Runs when the last owner lets go, the client or a transfer still open, so a transfer can hand
  // back its pair after the client is gone.
  ~HttpHandlePool() {
    for (auto& handles : idle_) destroy(handles);
  }

  Handles acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        // The pair returned last is taken first. It leaves the list under the lock, so no two
        // transfers can hold the same pair.
        Handles handles = idle_.back();
        idle_.pop_back();
        return handles;
      }
    }
    ensureCurlInitialised();
    Handles handles{curl_easy_init(), curl_multi_init()};
    if (!handles.easy || !handles.multi) {
      // Either handle may have been created without the other; destroy skips the null one.
      destroy(handles);
      throw IoError("Could not start an HTTP transfer.");
    }
    return handles;
  }

  // The easy handle must be out of its multi handle already.
  void giveBack(Handles handles) {
    // Forget the finished transfer's options and callbacks; the caches stay.
    curl_easy_reset(handles.easy);
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(handles);
      return;
    }
    // The pool already holds kMaxIdle pairs: a ninth one returned is cleaned up instead of kept.
    destroy(handles);
  }

  // The easy handle must not be attached to the multi handle at this point, as curl wants it
  // removed before either is cleaned up.
  static void destroy(Handles handles) {
    if (handles.easy) curl_easy_cleanup(handles.easy);
    if (handles.multi) curl_multi_cleanup(handles.multi);
  }

 private:
  // More transfers than this at once still work; their extra handles are not kept.
  static constexpr std::size_t kMaxIdle = 8;
  std::mutex mutex_;
  std::vector<Handles> idle_;
};

// One transfer, driven by whoever reads it.
class HttpTransfer {
 public:
  // Why a callback stopped the transfer, which curl's result code alone does not tell: Cancelled
  // for the job, Silence for the socket timeout, Failed for an exception kept in `stored_`.
  enum class Abort { None, Cancelled, Silence, Failed };

  HttpTransfer(std::shared_ptr<HttpHandlePool> pool, const HttpRequest& request,
               std::optional<std::chrono::milliseconds> connectTimeout,
               std::optional<std::chrono::milliseconds> requestTimeout,
               std::optional<std::chrono::milliseconds> socketTimeout, const HttpClientConfig& config)
      : request_(request), socketTimeout_(socketTimeout), pool_(std::move(pool)) {
    auto handles = pool_->acquire();
    easy_ = handles.easy;
    multi_ = handles.multi;
    curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
    // Keeps curl from using signals for timeouts, which would not work in a program with several
    // threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    // curl would also follow to other protocols (ftp) and from https down to http; the header
    // callback refuses the downgrade, this refuses the rest.
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (request_.receiveBufferBytes) curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, *request_.receiveBufferBytes);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // NOBODY tells curl that no body follows; with HEAD merely as a custom method name, curl would
    // wait for the body that Content-Length announces.
    if (request_.method == "HEAD") {
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (request_.method != "GET" || request_.body) {
      // Supplying a body turns curl's request into a POST, so the method is named explicitly here,
      // which also keeps a GET with a body a GET.
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    }
    if (request_.body) {
      // The size is given explicitly because the body may contain zero bytes, at which curl would
      // otherwise stop.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body->size()));
      // curl keeps this pointer without copying the data, so it must point into `request_`, the
      // transfer's own copy, and not into the constructor's argument.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body->data());
    }
    for (const auto& [name, value] : request_.headers) {
      // In curl's list "Name:" with nothing after it removes a header, while "Name;" sends it
      // empty. An empty X-Tag therefore goes in as "X-Tag;".
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    // Removes the Expect header that curl may add to larger bodies, which would make it wait for
    // an interim answer before sending them.
    headerList_ = curl_slist_append(headerList_, "Expect:");
    // curl does not copy the list, so it has to live as long as the transfer and is freed in the
    // destructor.
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    if (connectTimeout) curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout->count()));
    // This limit covers the whole transfer including the body, so it also runs while a caller
    // works through a stream.
    if (requestTimeout) curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(requestTimeout->count()));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    // Progress calls are off by default. They have to be on because onProgress carries both the
    // socket timeout and the cancellation check inside curl.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    if (config.testTrustAnchorPem) {
      // CURL_BLOB_COPY makes curl take its own copy, so the local blob may go out of scope.
      curl_blob blob{const_cast<char*>(config.testTrustAnchorPem->data()), config.testTrustAnchorPem->size(),
                     CURL_BLOB_COPY};
      curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
    }
    for (const auto& entry : config.testConnectTo) connectTo_ = curl_slist_append(connectTo_, entry.c_str());
    if (connectTo_) curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, connectTo_);
    // This only registers the transfer; nothing is sent until the first pump.
    curl_multi_add_handle(multi_, easy_);
    lastActivity_ = Clock::now();
  }

  ~HttpTransfer() {
    // Comes first because the pair may be reset, reused or cleaned up only once the two handles
    // are apart.
    curl_multi_remove_handle(multi_, easy_);
    if (connectTo_) {
      curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, nullptr);
      curl_slist_free_all(connectTo_);
    }
    // A stream dropped before its end has `done_` still false, and a body cut short has a result
    // other than CURLE_OK, so neither returns its pair to the pool.
    bool clean = done_ && result_ == CURLE_OK && abort_ == Abort::None && !stored_;
    if (clean) {
      pool_->giveBack({easy_, multi_});
    } else {
      HttpHandlePool::destroy({easy_, multi_});
    }
    // Freed last: until the reset or the cleanup above, the easy handle still points at this list.
    curl_slist_free_all(headerList_);
  }

  // Drives curl until the response headers are complete (or the transfer ends).
  void awaitHeaders() {
    DrivenBy driver(*this);
    while (!headersDone_ && !done_) pump([&] { return headersDone_; });
    // Only a failure before the headers is thrown here. One that comes after them is left for the
    // reads, so status and headers stay available.
    if (done_ && !headersDone_) throwIfFailed();
    headersDone_ = true;
  }

  // Returns the next piece of the body in whatever size has arrived, waiting if there is none, or
  // nothing at the end. Buffered bytes are handed out before a failure is thrown.
  std::optional<std::string> read() {
    DrivenBy driver(*this);
    while (!hasPending() && !done_) pump([&] { return hasPending(); });
    if (hasPending()) {
      std::string piece;
      piece.swap(pending_);
      // An earlier readInto may have consumed the front: with 10 bytes pending and an offset of 4,
      // the last 6 are returned and the offset goes back to 0.
      if (pendingOffset_ > 0) piece.erase(0, std::exchange(pendingOffset_, 0));
      return piece;
    }
    throwIfFailed();
    return std::nullopt;
  }

  // Takes buffered bytes first, then lets curl write the rest directly. With a length of 8 and 3
  // bytes pending, 5 more are awaited. A count below `length` means the transfer has ended, and 0
  // for a nonzero length means the end of the body.
  std::size_t readInto(char* buffer, std::size_t length) {
    DrivenBy driver(*this);
    std::size_t filled = 0;
    if (hasPending()) {
      filled = std::min(length, pending_.size() - pendingOffset_);
      std::memcpy(buffer, pending_.data() + pendingOffset_, filled);
      pendingOffset_ += filled;
      if (pendingOffset_ == pending_.size()) {
        pending_.clear();
        pendingOffset_ = 0;
      }
    }
    if (filled < length && !done_) {
      // From here curl's write callback copies straight into the caller's buffer.
      window_ = buffer;
      windowLength_ = length;
      windowFilled_ = filled;
      // A destructor closes the window so that this happens even when pump throws. Left open, a
      // later callback would write into a buffer the caller may have released.
      struct CloseWindow {
        HttpTransfer& transfer;
        ~CloseWindow() { transfer.window_ = nullptr; }
      } closeWindow{*this};
      while (windowFilled_ < windowLength_ && !done_) pump([&] { return windowFilled_ == windowLength_; });
      filled = windowFilled_;
    }
    // A failure after some bytes is reported by the next read, once these are handed over.
    if (filled == 0 && length > 0) throwIfFailed();
    return filled;
  }

  long status() const { return status_; }
  const HttpHeaders& headers() const { return headers_; }

 private:
  // For the length of one call, the transfer follows the job of the task driving it (a
  // stream opened by one task may be read by another): its cancellation aborts the transfer
  // and wakes curl's wait. The hook is removed before the call returns, and removal waits for
  // a hook that is running, so the hook never reaches a cleaned-up handle.
  class DrivenBy {
   public:
    explicit DrivenBy(HttpTransfer& transfer) : transfer_(transfer), job_(currentJob()) {
      transfer_.job_ = job_;
      if (job_) {
        CURLM* multi = transfer_.multi_;
        // curl_multi_wakeup may be called from another thread while this one waits in
        // curl_multi_poll. The hook only wakes; the cancellation itself is noticed by the next
        // pump or progress call.
        hook_ = job_->addCancelHook([multi] { curl_multi_wakeup(multi); });
      }
    }
    ~DrivenBy() {
      if (job_) job_->removeCancelHook(hook_);
      transfer_.job_ = nullptr;
    }
    DrivenBy(const DrivenBy&) = delete;
    DrivenBy& operator=(const DrivenBy&) = delete;

   private:
    HttpTransfer& transfer_;
    std::shared_ptr<Job> job_;
    std::uint64_t hook_ = 0;
  };

  bool hasPending() const { return pendingOffset_ < pending_.size(); }

  // One round of curl's work, then a wait on the network unless `satisfied` says the caller
  // has what it came for.
  template <class Satisfied>
  void pump(Satisfied satisfied) {
    // Checked before curl gets to work, so a cancelled job ends the call here by an exception even
    // if more data could be read.
    if (job_ && job_->isCancelled()) abort_ = Abort::Cancelled;
    if (abort_ == Abort::Cancelled) finishCancelled();
    int running = 0;
    // The callbacks run inside this call on the same thread, which is why the transfer's fields
    // need no lock.
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result_ = message->data.result;
        done_ = true;
      }
    }
    // Asked only after curl has worked, since that round may have delivered what the caller wants
    // and waiting then would delay it for nothing.
    if (!done_ && !satisfied()) {
      // A wait on the network: the pool may run its other tasks on another thread meanwhile.
      BlockingSection blocking;
      // Returns early on network activity or a wakeup; otherwise after 100 ms, so that curl's
      // timeouts and the progress checks keep running on a silent connection.
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
  }

  [[noreturn]] void finishCancelled() {
    ensureActive();
    // Reached when ensureActive returns normally; the throw keeps the promise of [[noreturn]].
    throw CancellationError();
  }

  void throwIfFailed() {
    // The stored exception goes first because curl's own result would only say that a callback
    // failed. Without any failure `result_` is CURLE_OK and the call returns.
    if (stored_) std::rethrow_exception(stored_);
    if (abort_ == Abort::Cancelled) finishCancelled();
    switch (result_) {
      case CURLE_OK:
      case CURLE_PARTIAL_FILE:  // the peer closed early: the body ends here
        return;
      case CURLE_OPERATION_TIMEDOUT:
        throw HttpTimeoutError(std::string("Request timeout has expired [url=") + request_.url + "]: " +
                               errorText());
      case CURLE_ABORTED_BY_CALLBACK:
        if (abort_ == Abort::Silence) {
          // `socketTimeout_` has a value here, since onProgress sets Silence only when there is
          // one.
          throw HttpTimeoutError("Socket timeout has expired [url=" + request_.url + ", socket_timeout=" +
                                 std::to_string(socketTimeout_->count()) + " ms]");
        }
        [[fallthrough]];
      default:
        throw IoError("HTTP transfer failed [url=" + request_.url + "]: " + errorText());
    }
  }

  std::string errorText() const {
    // curl does not fill the buffer for every error; the general text for the code stands in when
    // it is empty.
    return errorBuffer_[0] ? std::string(errorBuffer_) : std::string(curl_easy_strerror(result_));
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    try {
      transfer->headersDone_ = true;
      transfer->lastActivity_ = Clock::now();
      std::size_t total = size * count;
      std::size_t taken = 0;
      // The window is used only while nothing is pending, which keeps the bytes in order. With 5
      // bytes of room and a piece of 12, 5 go to the caller and 7 to `pending_`, and later pieces
      // queue behind those.
      if (transfer->window_ && !transfer->hasPending()) {
        taken = std::min(total, transfer->windowLength_ - transfer->windowFilled_);
        std::memcpy(transfer->window_ + transfer->windowFilled_, data, taken);
        transfer->windowFilled_ += taken;
      }
      if (taken < total) transfer->pending_.append(data + taken, total - taken);
      return total;
    } catch (...) {
      transfer->stored_ = std::current_exception();
      transfer->abort_ = Abort::Failed;
      // Any count other than the one offered makes curl end the transfer.
      return 0;
    }
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    try {
      std::string_view line(data, size * count);
      transfer->lastActivity_ = Clock::now();
      if (line.starts_with("HTTP/")) {
        // curl reports the header lines of each response it receives, redirects and interim
        // answers included, so a new status line discards the headers of the one before.
        transfer->headers_.clear();
        long code = 0;
        curl_easy_getinfo(transfer->easy_, CURLINFO_RESPONSE_CODE, &code);
        transfer->status_ = code;
      } else if (trim(line).empty()) {
        long code = 0;
        curl_easy_getinfo(transfer->easy_, CURLINFO_RESPONSE_CODE, &code);
        transfer->status_ = code;
        // Only a 3xx with a Location is a redirect to follow. A 304 without one is a final
        // response like any other.
        auto location = code >= 300 && code < 400 ? HttpResponse{code, transfer->headers_, {}}.header("Location")
                                                  : std::nullopt;
        if (location) {
          char* current = nullptr;
          curl_easy_getinfo(transfer->easy_, CURLINFO_EFFECTIVE_URL, &current);
          // Judged against the URL of the current hop, not the original request, so a chain from
          // http to https cannot go back down to http.
          if (auto refusal = refusedRedirect(current ? current : transfer->request_.url, *location)) {
            transfer->stored_ = std::make_exception_ptr(HttpRedirectError(*refusal));
            transfer->abort_ = Abort::Failed;
            return 0;
          }
        }
        // A 1xx answer is followed by another response and a redirect by the next hop, so neither
        // completes the headers.
        if (code >= 200 && !location) transfer->headersDone_ = true;
      } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        transfer->headers_.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
      }
      return size * count;
    } catch (...) {
      transfer->stored_ = std::current_exception();
      transfer->abort_ = Abort::Failed;
      return 0;
    }
  }

  static int onProgress(void* self, curl_off_t downloaded, curl_off_t, curl_off_t uploaded, curl_off_t) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    // A nonzero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK; `abort_` keeps
    // the reason for throwIfFailed.
    if (transfer->abort_ != Abort::None) return 1;
    if (transfer->job_ && transfer->job_->isCancelled()) {
      transfer->abort_ = Abort::Cancelled;
      return 1;
    }
    auto now = Clock::now();
    // Movement in either direction counts as activity, so a long upload does not run into the
    // socket timeout while the server has yet to answer.
    if (downloaded != transfer->lastDownloaded_ || uploaded != transfer->lastUploaded_) {
      transfer->lastDownloaded_ = downloaded;
      transfer->lastUploaded_ = uploaded;
      transfer->lastActivity_ = now;
    } else if (transfer->socketTimeout_ && now - transfer->lastActivity_ > *transfer->socketTimeout_) {
      transfer->abort_ = Abort::Silence;
      return 1;
    }
    return 0;
  }

  HttpRequest request_;
  std::optional<std::chrono::milliseconds> socketTimeout_;
  std::shared_ptr<HttpHandlePool> pool_;
  std::shared_ptr<Job> job_;  // of the task driving the transfer now
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_slist* connectTo_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::string pending_;
  std::size_t pendingOffset_ = 0;  // bytes of pending_ already handed out
  // The caller's buffer during readInto: the write callback fills it before anything is kept.
  char* window_ = nullptr;
  std::size_t windowLength_ = 0;
  std::size_t windowFilled_ = 0;
  HttpHeaders headers_;
  long status_ = 0;
  bool headersDone_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  Abort abort_ = Abort::None;
  std::exception_ptr stored_;
  Clock::time_point lastActivity_;
  curl_off_t lastDownloaded_ = 0;
  curl_off_t lastUploaded_ = 0;
};

HttpResponseStream::HttpResponseStream(std::unique_ptr<HttpTransfer> transfer) : transfer_(std::move(transfer)) {}
// Defined here because unique_ptr needs the complete HttpTransfer to delete it.
HttpResponseStream::~HttpResponseStream() = default;
long HttpResponseStream::status() const { return transfer_->status(); }
const HttpHeaders& HttpResponseStream::headers() const { return transfer_->headers(); }
std::optional<std::string> HttpResponseStream::read() { return transfer_->read(); }
std::size_t HttpResponseStream::readInto(char* buffer, std::size_t length) { return transfer_->readInto(buffer, length); }
// Collects what is still unread; pieces taken by earlier reads are not included.
std::string HttpResponseStream::readAll() {
  std::string body;
  while (auto piece = read()) body += *piece;
  return body;
}

HttpClient::HttpClient(HttpClientConfig config)
    : config_(std::move(config)), preSendHooks_(config_.preSendHooks), pool_(std::make_shared<HttpHandlePool>()) {
  requirePositive(config_.requestTimeout, "request");
  requirePositive(config_.connectTimeout, "connect");
  requirePositive(config_.socketTimeout, "socket");
  ensureCurlInitialised();
}

HttpClient::~HttpClient() = default;

void HttpClient::addPreSendHook(HttpPreSendHook hook) {
  std::lock_guard lock(hookMutex_);
  preSendHooks_.push_back(std::move(hook));
}

void HttpClient::log(const std::string& message) const {
  if (config_.logSink) {
    config_.logSink(message);
  } else {
    std::cout << "[HTTP] " << message << std::endl;
  }
}

HttpRequest HttpClient::prepare(HttpRequest request) {
  HttpHeaders merged;
  for (const auto& header : config_.defaultHeaders) {
    // A header of the request replaces the default of the same name: with the default "Accept: a"
    // and the request's "accept: b", only the latter is sent. Repeated names within the request
    // are all kept.
    bool setByRequest = std::any_of(request.headers.begin(), request.headers.end(),
                                    [&](const auto& own) { return sameHeaderName(own.first, header.first); });
    if (!setByRequest) merged.push_back(header);
  }
  merged.insert(merged.end(), request.headers.begin(), request.headers.end());
  request.headers = std::move(merged);
  std::vector<HttpPreSendHook> hooks;
  {
    std::lock_guard lock(hookMutex_);
    // The hooks run on a copy, outside the lock, so a hook may itself call addPreSendHook without
    // a deadlock; the added one applies from the next request.
    hooks = preSendHooks_;
  }
  for (const auto& hook : hooks) {
    if (hook.run) hook.run(request);
  }
  return request;
}

std::unique_ptr<HttpResponseStream> HttpClient::open(HttpRequest request) {
  ensureActive();
  request = prepare(std::move(request));
  const bool logging = config_.logLevel != HttpLogLevel::NONE;
  if (logging) {
    log("REQUEST: " + request.method + " " + request.url);
    // The levels compare by their order in the enum, so each level up to and including HEADERS
    // logs the headers.
    if (config_.logLevel <= HttpLogLevel::HEADERS) {
      for (const auto& [name, value] : request.headers) log("-> " + name + ": " + loggedHeaderValue(name, value));
    }
    if (config_.logLevel == HttpLogLevel::ALL && request.body) log("BODY: " + *request.body);
  }
  // A timeout set on the request wins over the client's; the connect timeout comes from the
  // client's configuration alone.
  auto requestTimeout = request.requestTimeout ? *request.requestTimeout : config_.requestTimeout;
  auto socketTimeout = request.socketTimeout ? *request.socketTimeout : config_.socketTimeout;
  auto transfer = std::make_unique<HttpTransfer>(pool_, request, config_.connectTimeout, requestTimeout, socketTimeout, config_);
  try {
    transfer->awaitHeaders();
  } catch (const CancellationError&) {
    // Passed on without a log line, as a cancellation is not a failed request.
    throw;
  } catch (const std::exception& e) {
    if (logging) log("REQUEST " + request.url + " failed with exception: " + e.what());
    throw;
  }
  if (logging) {
    log("RESPONSE: " + std::to_string(transfer->status()) + " " + request.url);
    if (config_.logLevel <= HttpLogLevel::HEADERS) {
      for (const auto& [name, value] : transfer->headers()) log("<- " + name + ": " + loggedHeaderValue(name, value));
    }
  }
  return std::make_unique<HttpResponseStream>(std::move(transfer));
}

HttpResponse HttpClient::execute(HttpRequest request) {
  std::string url = request.url;
  auto stream = open(std::move(request));
  // Braced initialisers are evaluated left to right, and readAll drives the transfer to its end.
  // An error status such as 404 is returned like any other and not thrown.
  HttpResponse response{stream->status(), stream->headers(), stream->readAll()};
  if (config_.logLevel == HttpLogLevel::ALL) log("BODY: " + response.body);
  return response;
}

HttpRequest HttpClient::withJsonBody(HttpRequest request, const Json& body) const {
  request.body = config_.json ? config_.json->encode(body) : toJsonText(body);
  // Every spelling of an existing Content-Type is removed first, so exactly one remains after the
  // next step.
  std::erase_if(request.headers, [](const auto& h) { return sameHeaderName(h.first, "Content-Type"); });
  request.headers.emplace_back("Content-Type", "application/json");
  return request;
}

Json HttpClient::decodeJson(const HttpResponse& response) const {
  // The same choice as in withJsonBody: the configured codec if there is one, otherwise the
  // built-in parser, so both directions agree.
  if (config_.json) return config_.json->decode(response.body);
  return parseDom(response.body);
}

}  // namespace platform
