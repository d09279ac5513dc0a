/*
 * Holds one signed list of approved releases and answers whether a digest may run. Envelopes
 * arrive through accept, from the cache file or from source_, and acceptLocked verifies each of
 * them before it replaces current_ and raw_, which change together under mu_. Fetching goes
 * through refreshInternal, which paces requests and lets one thread fetch while others wait or use
 * the held list. Neither check nor status reads the cache file, so they find no list until
 * refresh, catchUp or accept has run.
 */
#include "runner-client/internal/approval/policy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "runner-client/internal/http/exchange.hpp"
#include "runner-client/internal/support/fault.hpp"

namespace vorla::runnerclient {

namespace {

// An unforced refresh fetches again once 600 s have passed since the last success. Forcing skips
// that wait but not the 60 s between attempts: after an attempt at second 0, a forced call at
// second 59 fetches nothing and one at second 60 does.
constexpr auto kSuccessSpacing = std::chrono::seconds(600);
constexpr auto kAttemptSpacing = std::chrono::seconds(60);
constexpr auto kStaleAfter = std::chrono::seconds(604800);

bool isTimeout(const std::exception_ptr& error) {
  return anyInChain(error, [](const std::exception& e) {
    auto t = dynamic_cast<const TransportError*>(&e);
    return t != nullptr && (t->contextEnded || t->code == CURLE_OPERATION_TIMEDOUT);
  });
}

// Creates each missing level in turn: "/a/b" tries "/a", then "/a/b". The search starts at index
// 1, so a leading slash yields no empty prefix. The closing stat is needed because EEXIST is also
// reported when an ordinary file has that name.
bool makeDirectories(const std::string& path) {
  std::string partial;
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    partial = path.substr(0, at);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

ListSource httpSource(HttpSourceSettings settings) {
  return [settings](const ContextPtr& context) {
    HttpRequest request;
    request.method = "GET";
    request.url = settings.url;
    request.headers = {"Accept: application/json"};
    request.timeout = settings.timeout;
    request.context = context;
    request.bodyLimit = kMaxEnvelopeBytes;
    TlsSettings tls;
    tls.caPem = settings.caPem;
    HttpResponse response = perform(request, tls);
    if (response.status != 200) fail(Fault::ListFetchFailed);
    if (response.overLimit || response.bodyError) fail(Fault::ListMalformed);
    return Bytes(response.body.begin(), response.body.end());
  };
}

Policy::Policy(Scheme scheme, Bytes anchor, ListSource source, WallClock now, std::chrono::milliseconds fetchLimit)
    : scheme_(scheme), anchor_(std::move(anchor)), source_(std::move(source)), clock_(std::move(now)), fetchLimit_(fetchLimit) {}

std::chrono::system_clock::time_point Policy::now() const {
  return clock_ ? clock_() : std::chrono::system_clock::now();
}

void Policy::setCacheDir(const std::string& directory) {
  std::lock_guard lock(mu_);
  cacheDir_ = directory;
  loaded_ = false;
  // With a list already held, the new directory's file is offered first, so a newer cached version
  // wins. Whatever is then held is written there, and clearing loaded_ lets the next caller read
  // the file again.
  if (current_) {
    loadCacheLocked();
    Bytes held = raw_;
    writeCacheLocked(held);
    loaded_ = false;
  }
}

void Policy::accept(std::span<const std::uint8_t> envelope) {
  std::lock_guard lock(mu_);
  loadCacheLocked();
  acceptLocked(envelope);
}

// The caller must hold mu_. With version 7 held, 6 is refused, 7 passes only if byte-identical,
// and 8 must also trust the held list's signer. A throw leaves current_, raw_ and the cache file
// as they were.
void Policy::acceptLocked(std::span<const std::uint8_t> envelope) {
  Verified verified = scheme_.verify(envelope, anchor_);
  if (current_) {
    auto held = current_->document.version;
    if (verified.document.version < held) fail(Fault::ListVersionBelowCache);
    if (verified.document.version == held) {
      if (std::equal(envelope.begin(), envelope.end(), raw_.begin(), raw_.end())) return;
      fail(Fault::ListDiffersAtSameVersion);
    }
    if (!verified.trusts(current_->signer)) fail(Fault::ListNotSignedBySuccessor);
  }
  current_ = std::make_shared<const Verified>(std::move(verified));
  raw_.assign(envelope.begin(), envelope.end());
  writeCacheLocked(envelope);
}

void Policy::loadCacheLocked() {
  if (loaded_) return;
  // Set before reading, so an absent or unusable file is not tried again until setCacheDir clears
  // the flag.
  loaded_ = true;
  if (cacheDir_.empty()) return;
  std::ifstream in(cacheDir_ + "/" + scheme_.cacheFileName(), std::ios::binary);
  if (!in) return;
  Bytes bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    if (bytes.size() > kMaxEnvelopeBytes) return;
  }
  try {
    acceptLocked(bytes);
  } catch (const std::exception&) {
    // An unusable cache file is simply not used; the next fetch replaces it.
  }
}

// Writing is best effort: failures are not reported, and the list in memory stays in force.
void Policy::writeCacheLocked(std::span<const std::uint8_t> envelope) {
  if (cacheDir_.empty() || !makeDirectories(cacheDir_)) return;
  std::string target = cacheDir_ + "/" + scheme_.cacheFileName();
  // The temporary file sits in the target's own directory so that rename can replace the old cache
  // in one step, leaving readers with either the old or the new envelope.
  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());  // created 0600
  if (fd < 0) return;
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < envelope.size()) {
    ssize_t n = ::write(fd, envelope.data() + written, envelope.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // Syncing before the rename keeps the final name from pointing at data that never reached the
  // disk. On the next line close comes first in the expression, so the descriptor is released even
  // after a failed write.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
}

void Policy::refresh(const ContextPtr& context) { refreshInternal(context, false); }

void Policy::refreshInternal(const ContextPtr& context, bool force) {
  std::unique_lock lock(mu_);
  loadCacheLocked();
  auto t = now();
  // lastSuccess_ is set only by a fetch, so a list that came from the cache or accept is still due
  // for its first refresh.
  bool due = force || !current_ || !lastSuccess_ || t - *lastSuccess_ >= kSuccessSpacing;
  bool allowed = !lastAttempt_ || t - *lastAttempt_ >= kAttemptSpacing;
  bool ownTimedOut = false;
  if (due && allowed && !inflight_ && source_) {
    // Recorded before the fetch, so failed attempts count towards the pacing too.
    lastAttempt_ = t;
    auto signal = std::make_shared<Inflight>();
    inflight_ = signal;
    // The lock is dropped during the fetch so that check, minimum and status do not wait on the
    // network. Another list may be accepted meanwhile, and acceptLocked therefore compares against
    // whatever is held after relocking.
    lock.unlock();
    std::optional<Bytes> fetched;
    std::exception_ptr failure;
    try {
      fetched = source_(Context::withTimeout(fetchLimit_, context));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (fetched) {
      try {
        acceptLocked(*fetched);
        lastSuccess_ = now();
      } catch (const std::exception&) {
        // A list that does not verify or move forward leaves the held one in place.
      }
    }
    ownTimedOut = failure && (isTimeout(failure) || context->done());
    inflight_.reset();
    {
      // Setting the flag under the waiters' mutex prevents a lost wake-up between a waiter's test
      // and its sleep.
      std::lock_guard signalLock(signal->mutex);
      signal->finished = true;
    }
    signal->cv.notify_all();
  }
  auto other = inflight_;
  bool held = current_ != nullptr;
  lock.unlock();

  // An unforced caller that already holds a list returns without waiting for another thread's
  // fetch.
  if ((force || !held) && other) {
    std::unique_lock waitLock(other->mutex);
    if (!context->waitUntil(waitLock, other->cv, SteadyClock::time_point::max(), [&] { return other->finished; }))
      fail(force ? Fault::ListFetchDidNotFinish : Fault::ListUnavailable);
    // Released before mu_ is taken, because the fetching thread locks mu_ first and this mutex
    // second; nesting them the other way round could deadlock.
    waitLock.unlock();
    std::lock_guard again(mu_);
    held = current_ != nullptr;
  }
  if (held) {
    // With a list held, a fetch failure reaches the caller only if the refresh was forced and
    // timed out.
    if (force && ownTimedOut) fail(Fault::ListFetchDidNotFinish);
    return;
  }
  fail(Fault::ListUnavailable);
}

void Policy::check(const std::string& digest) const {
  std::shared_ptr<const Verified> list;
  {
    std::lock_guard lock(mu_);
    // Copying the pointer keeps this list alive and unchanged for the lookups, which run without
    // the lock.
    list = current_;
  }
  if (!list) fail(Fault::ListUnavailable);
  // Revocation is tested first, so a digest on both lists is refused.
  if (list->revokes(digest)) fail(Fault::ReleaseRevoked);
  if (list->approves(digest)) return;
  fail(Fault::ReleaseNotApproved);
}

void Policy::checkFresh(const ContextPtr& context, const std::string& digest) {
  try {
    check(digest);
    return;
  } catch (const RunnerFault& f) {
    // Only "not approved" can be cured by a newer list here; a revoked digest or a missing list is
    // rethrown without fetching.
    if (f.fault() != Fault::ReleaseNotApproved) throw;
  }
  bool refreshFailed = false;
  try {
    refreshInternal(context, true);
  } catch (const RunnerFault&) {
    refreshFailed = true;
  }
  try {
    check(digest);
  } catch (const RunnerFault& f) {
    // After a failed refresh the held list may be out of date, so the answer becomes "unavailable"
    // rather than a firm refusal.
    if (f.fault() == Fault::ReleaseNotApproved && refreshFailed) fail(Fault::ListUnavailable);
    throw;
  }
}

// Holding version 7, a call with 9 forces a refresh and a call with 7 does nothing. Failure is
// swallowed, so callers cannot assume the version was reached.
void Policy::catchUp(const ContextPtr& context, std::uint64_t version) {
  bool behind;
  {
    std::lock_guard lock(mu_);
    loadCacheLocked();
    behind = !current_ || current_->document.version < version;
  }
  if (!behind) return;
  try {
    refreshInternal(context, true);
  } catch (const RunnerFault&) {
  }
}

std::optional<AppMinimum> Policy::minimum(const std::string& digest) const {
  std::lock_guard lock(mu_);
  return current_ ? current_->minimum(digest) : std::nullopt;
}

std::pair<ListStatus, std::shared_ptr<const Verified>> Policy::status() const {
  std::lock_guard lock(mu_);
  if (!current_) return {ListStatus::None, nullptr};
  auto age = std::chrono::time_point_cast<std::chrono::microseconds>(now()) - current_->issuedAt;
  // Age counts from the list's issue time, not from when it was fetched. Exactly seven days is
  // still Current.
  return {age <= kStaleAfter ? ListStatus::Current : ListStatus::Stale, current_};
}

}  // namespace vorla::runnerclient
