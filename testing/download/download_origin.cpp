/*
 * Serves generated files over a loopback server and misbehaves on request, so that download code
 * can be checked against broken answers. Serving a path stores its file entry and routes requests
 * to one handler, which picks at most one fault, records the request, works out status and
 * headers, and hands back a stream that makes the bytes on demand. The bytes follow from offset
 * and version alone, so no file content is stored. A single mutex guards files, faults and
 * records; the stream runs after the handler returns and works on values copied under that lock.
 */
#include "testing/download/download_origin.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace vorla::localservices {

namespace {

// Bytes repeat with a prime period, mixed with the period's count and the version, so a range
// written at the wrong place or from another version shows.
constexpr std::size_t kPeriod = 65521;
constexpr std::size_t kPiece = 256 * 1024;

// Built once, on first use, from a fixed seed, so each run of the program yields the same bytes.
const std::array<unsigned char, 2 * kPeriod>& patternTable() {
  static const auto table = [] {
    std::array<unsigned char, 2 * kPeriod> bytes{};
    std::uint32_t state = 0x9e3779b9u;
    for (std::size_t i = 0; i < kPeriod; ++i) {
      state = state * 1664525u + 1013904223u;
      bytes[i] = bytes[i + kPeriod] = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
  }();
  return table;
}

// "bytes=a-b" with a <= b, or "bytes=a-"; nothing else is served as a range.
std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> parseRange(const std::string& header) {
  if (!header.starts_with("bytes=")) return std::nullopt;
  auto dash = header.find('-', 6);
  if (dash == std::string::npos || dash == 6) return std::nullopt;
  try {
    std::size_t used = 0;
    // The used count must cover the whole text before the dash, so "bytes=5x-9" is refused instead
    // of being read as 5. Numbers too large for the type throw and end up as no range.
    auto first = std::stoll(header.substr(6, dash - 6), &used);
    if (used != dash - 6 || first < 0) return std::nullopt;
    // Nothing after the dash means an open end: "bytes=500-" gives 500 and no last offset, which
    // the caller fills in from the file size.
    if (dash + 1 == header.size()) return std::make_pair(first, std::optional<std::int64_t>());
    auto last = std::stoll(header.substr(dash + 1), &used);
    if (used != header.size() - dash - 1 || last < first) return std::nullopt;
    return std::make_pair(first, std::optional<std::int64_t>(last));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

char DownloadOrigin::byteAt(std::int64_t offset, int version) {
  char byte;
  fillBytes(&byte, offset, 1, version);
  return byte;
}

// Works in runs that stop at a period's end, because the mix byte changes there. The offset must
// not be negative, as it is reduced with unsigned arithmetic.
void DownloadOrigin::fillBytes(char* out, std::int64_t offset, std::size_t size, int version) {
  const auto& table = patternTable();
  while (size > 0) {
    const auto at = static_cast<std::size_t>(offset % kPeriod);
    const std::size_t run = std::min(size, kPeriod - at);
    // Only the low byte of the mix is kept. For version 1, offset 65520 is mixed with 0x5b and
    // offset 65521, the first of the next period, with 1 ^ 0x5b = 0x5a.
    const auto mix = static_cast<unsigned char>(static_cast<std::uint64_t>(offset / kPeriod) ^ (version * 0x5b));
    for (std::size_t i = 0; i < run; ++i) out[i] = static_cast<char>(table[at + i] ^ mix);
    out += run;
    offset += static_cast<std::int64_t>(run);
    size -= run;
  }
}

DownloadOrigin::DownloadOrigin(int port, int idleSeconds)
    : server_(std::make_unique<LoopbackServer>(LoopbackServer::Transport::Plain,
                                               LoopbackOptions{.port = port, .idleSeconds = idleSeconds})) {}

DownloadOrigin::~DownloadOrigin() {
  // Let held answers go before the server stops.
  server_->release();
  // The routes capture this object, so the server has to be gone before the mutex, the files and
  // the records are destroyed.
  server_.reset();
}

// Serving a path again starts it over at version 1 with a request count of 0, while its recorded
// answers and planned faults stay.
void DownloadOrigin::serve(const std::string& path, std::int64_t size, EntityTagKind tag) {
  {
    std::lock_guard lock(mutex_);
    files_[path] = File{size, tag, 1, 0};
  }
  // Routed only after the file entry exists, since the handler looks the path up with at(), which
  // throws for an unknown one.
  server_->route("GET", path, [this, path](const LoggedRequest& request) { return answer(path, request); });
}

// Changes both the bytes and the tag for later requests. An answer already under way keeps the
// version it copied.
void DownloadOrigin::changeVersion(const std::string& path) {
  std::lock_guard lock(mutex_);
  ++files_.at(path).version;
}

int DownloadOrigin::version(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return files_.at(path).version;
}

std::optional<std::string> DownloadOrigin::entityTag(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return tagOf(files_.at(path));
}

// Version 2 gives "v2" with its quotes when strong and W/"v2" when weak. Callers hold the mutex,
// as the file entry is shared.
std::optional<std::string> DownloadOrigin::tagOf(const File& file) const {
  const std::string quoted = "\"v" + std::to_string(file.version) + "\"";
  switch (file.tag) {
    case EntityTagKind::Strong:
      return quoted;
    case EntityTagKind::Weak:
      return "W/" + quoted;
    case EntityTagKind::None:
      break;
  }
  return std::nullopt;
}

// Faults for a path are tried in the order they were added, and each is used up after the given
// number of matches. The range is compared as text with the whole Range header; "*" matches
// whatever was asked.
void DownloadOrigin::faultRange(const std::string& path, const std::string& range, OriginFault fault, int times) {
  std::lock_guard lock(mutex_);
  rangeFaults_[path].push_back({range, std::move(fault), times});
}

// Numbers count the requests for this path from 1. A second fault for the same number replaces the
// first.
void DownloadOrigin::faultRequest(const std::string& path, int number, OriginFault fault) {
  std::lock_guard lock(mutex_);
  requestFaults_[path][number] = std::move(fault);
}

std::vector<OriginRequest> DownloadOrigin::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<OriginRequest> out;
  if (auto it = answers_.find(path); it != answers_.end()) {
    for (const auto& answer : it->second) out.push_back(answer->request);
  }
  return out;
}

// The index counts from 0 in order of arrival. The result is true for a complete answer, false for
// one that broke off, and empty when the bound passes first; a request that has not arrived yet is
// waited for too.
std::optional<bool> DownloadOrigin::awaitAnswerEnded(const std::string& path, std::size_t index,
                                                     std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  std::optional<bool> result;
  ended_.wait_for(lock, bound, [&] {
    auto it = answers_.find(path);
    if (it == answers_.end() || it->second.size() <= index) return false;
    result = it->second[index]->complete;
    return result.has_value();
  });
  return result;
}

Reply DownloadOrigin::answer(const std::string& path, const LoggedRequest& request) {
  auto record = std::make_shared<Answer>();
  record->request = {request.header("Range"), request.header("If-Range"), request.header("Accept-Encoding"), 0};

  std::unique_lock lock(mutex_);
  File& file = files_.at(path);
  const int number = ++file.requests;
  const std::int64_t size = file.size;
  const int version = file.version;
  const auto tag = tagOf(file);
  OriginFault fault;
  // A fault for this request number wins over the range faults and leaves their remaining times
  // untouched.
  if (auto byNumber = requestFaults_[path].find(number); byNumber != requestFaults_[path].end()) {
    fault = byNumber->second;
  } else {
    for (auto& candidate : rangeFaults_[path]) {
      if (candidate.times > 0 && (candidate.range == "*" || candidate.range == request.header("Range").value_or(""))) {
        --candidate.times;
        fault = candidate.fault;
        break;
      }
    }
  }
  answers_[path].push_back(record);

  Reply reply;
  reply.contentType = "application/octet-stream";
  // Runs after the handler has returned and released the mutex, which it takes again itself. The
  // shared record stays alive for it.
  auto finish = [this, record](bool complete) {
    std::lock_guard done(mutex_);
    record->complete = complete;
    ended_.notify_all();
  };
  // A fault's tag replaces the one sent, and an empty one leaves the header out. The If-Range
  // check further down still uses the file's real tag.
  const auto etag = fault.etag ? (fault.etag->empty() ? std::nullopt : fault.etag) : tag;
  if (etag) reply.headers.emplace_back("ETag", *etag);

  if (fault.status) {
    reply.status = *fault.status;
    if (fault.location) reply.headers.emplace_back("Location", *fault.location);
    record->request.status = reply.status;
    record->complete = true;
    return reply;
  }

  // The range asked for, when it is served as one: If-Range must name the current strong tag.
  std::int64_t first = 0;
  // For an empty file this is -1, which makes the length 0; a range request on it gets 416.
  std::int64_t last = size - 1;
  reply.status = 200;
  auto range = request.header("Range") ? parseRange(*request.header("Range")) : std::nullopt;
  const auto ifRange = request.header("If-Range");
  // After a version change, If-Range "v1" no longer equals the tag "v2", so the whole file goes
  // out with 200 instead of a piece that would not fit the bytes already held.
  const bool ifRangeHolds = !ifRange || (tag && !tag->starts_with("W/") && *ifRange == *tag);
  if (range && ifRangeHolds && !fault.wholeFile) {
    if (range->first >= size) {
      reply.status = 416;
      reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      record->request.status = reply.status;
      record->complete = true;
      return reply;
    }
    first = range->first;
    // A last offset beyond the end is cut back: with size 1000, "bytes=900-1999" becomes 900-999
    // of 1000, a length of 100.
    last = std::min(range->second.value_or(size - 1), size - 1);
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                    std::to_string(size));
  }
  // Changes the header alone; status and body still follow the range worked out above.
  if (fault.contentRange) {
    std::erase_if(reply.headers, [](const auto& header) { return header.first == "Content-Range"; });
    if (!fault.contentRange->empty()) reply.headers.emplace_back("Content-Range", *fault.contentRange);
  }
  record->request.status = reply.status;
  if (fault.emptyBody) {
    record->complete = true;
    return reply;
  }

  const std::int64_t length = last - first + 1;
  const std::int64_t produced = fault.extraByte ? length + 1 : length;
  // With a length of 100 and closeAfter 40 the body stops after 40 bytes although 100 were
  // announced.
  const std::int64_t cut = std::min(produced, fault.closeAfter.value_or(produced));
  BodyStream stream;
  // An extra byte is sent without an announced length, because a true length would leave no room
  // for it.
  if (!fault.noContentLength && !fault.extraByte) {
    stream.length = static_cast<std::uint64_t>(fault.contentLength.value_or(length));
  }
  const auto holdAfter = fault.holdAfter;
  // Shared between copies of the callback, so an answer asks the server to hold only once.
  auto held = std::make_shared<bool>(false);
  const bool lengthless = !stream.length;
  stream.produce = [this, first, produced, cut, version, holdAfter, held, lengthless](std::uint64_t at,
                                                                                     const BodyStream::Write& write) {
    const auto offset = static_cast<std::int64_t>(at);
    if (holdAfter && offset >= *holdAfter && !*held) {
      *held = true;
      server_->hold();
    }
    // Past the cut: a body without length ends here; any other answer closes the connection.
    if (offset >= cut) return lengthless && offset >= produced;
    std::int64_t piece = std::min<std::int64_t>(kPiece, cut - offset);
    // Ends a piece exactly at the hold point. With holdAfter 300000 the pieces are 262144 and
    // 37856 bytes, and the next call holds.
    if (holdAfter && offset < *holdAfter) piece = std::min(piece, *holdAfter - offset);
    // One buffer per thread, so answers streamed on different threads do not overwrite each other.
    // A piece never exceeds its size.
    thread_local std::vector<char> buffer(kPiece);
    // Body offsets start at 0, so the range's first offset is added to get the place in the file.
    // An extra byte simply continues the pattern.
    fillBytes(buffer.data(), first + offset, static_cast<std::size_t>(piece), version);
    return write(buffer.data(), static_cast<std::size_t>(piece));
  };
  stream.finished = finish;
  reply.stream = std::move(stream);
  return reply;
}

}  // namespace vorla::localservices
