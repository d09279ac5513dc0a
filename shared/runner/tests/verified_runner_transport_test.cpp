/*
 * Drives a VerifiedRunnerTransport whose native library is replaced by a scripted function, so
 * both sides of the exchange can be read as JSON. A test queues reply text under an operation
 * name, calls the transport, then looks at the requests kept, the failure or value that came back,
 * and what the trust observer was told. Replies must be queued before the call that uses them, and
 * the queue cleared before a case that needs another answer. The cases cover error words, frame
 * limits, host documents, answers the library gives from itself, and the open, poll and close
 * cycle of streams.
 */
#include "shared/runner/verified_runner_transport.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "platform/async/scope.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"

namespace vorla::runner::verified_runner_transport_test {
namespace {

using platform::Bytes;

// Replies by operation, in turn; every request is kept.
struct ScriptedNativeCall {
  // Held only inside the scripted call. script, operations and the tests' own reads go without it,
  // so they belong where no call is running.
  std::mutex mutex;
  // The last reply of a queue is never removed: it answers each later call of that operation until
  // the map is cleared.
  std::map<std::string, std::deque<std::string>> replies;
  std::vector<Json> requests;
  // Runs before the lock is taken and before the request is kept, so a hook can act in the middle
  // of an operation, such as cancelling a scope.
  std::function<void(const std::string&)> onCall;

  // Appends behind what is already queued. With "busy" still there, a newly scripted reply would
  // be met only on the second call, hence the replies.clear() between cases.
  void script(const std::string& operation, std::string reply) { replies[operation].push_back(std::move(reply)); }

  // The returned function holds a pointer to this object, which must therefore outlive whatever
  // keeps the function.
  RunnerNativeCall call() {
    return [this](const std::string& text) {
      Json request = Json::parse(text);
      std::string operation = request["operation"];
      if (onCall) onCall(operation);
      std::lock_guard lock(mutex);
      requests.push_back(request);
      auto& queue = replies[operation];
      // An operation nobody scripted gets an ordinary error word, so a missing script shows up as
      // a runner failure and not as a crash in the helper.
      if (queue.empty()) return std::string(R"({"error":"unavailable"})");
      std::string reply = queue.front();
      if (queue.size() > 1) queue.pop_front();
      return reply;
    };
  }
  std::vector<std::string> operations() {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r["operation"]);
    return out;
  }
};

// Flattens each notice to one string so that order and content compare together; a missing stage
// is written "-", as in "refused key_changed -".
struct RecordingObserver : IRunnerTrustObserver {
  std::vector<std::string> seen;
  void verified() override { seen.push_back("verified"); }
  void refused(const std::string& word, const std::optional<std::string>& stage) override {
    seen.push_back("refused " + word + " " + stage.value_or("-"));
  }
};

// Ignores the minimum it is handed: the tests show that the transport obeys the answer, not how
// versions are compared.
struct FixedMinimum : account::IRunnerAppMinimumCheck {
  bool admitted = true;
  bool admits(const account::RunnerAppMinimum&) override { return admitted; }
};

// A frame of exactly `size` bytes that starts with the four-byte head the transport looks for. The
// size must be at least 4, since the head is copied over the first bytes.
Bytes sealed(std::size_t size) {
  Bytes frame(size, 0x42);
  const std::uint8_t head[] = {'Q', 'S', 'B', 0x01};
  std::copy(std::begin(head), std::end(head), frame.begin());
  return frame;
}

std::string bodyReply(std::string_view text) {
  return compactJson(Json{{"body", platform::toBase64(Bytes(text.begin(), text.end()))}});
}

const std::string kHostId = "0f0e0d0c-0b0a-4908-8706-050403020100";
const std::string kRoutingKey(64, 'a');

// The "extra" member is there on purpose: a host document with a member the reader does not use is
// still accepted, unlike a router verdict, which is refused for one.
std::string hostDocument(const std::string& id = kHostId, const std::string& key = kRoutingKey) {
  return compactJson(Json{{"host_id", id}, {"signing_public_key", "x"}, {"routing_public_key", key}, {"extra", 1}});
}

class TransportTest : public ::testing::Test {
 protected:
  TransportTest() { transport.setTrust(observer); }

  // Catches runner failures only; another exception type leaves this helper and fails the test. If
  // nothing is thrown the test is already marked failed, and BUSY merely fills the return value.
  RunnerClientFailure failureOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const RunnerClientException& e) {
      return e.failure();
    }
    ADD_FAILURE() << "no runner failure";
    return RunnerClientFailure::BUSY;
  }

  ScriptedNativeCall native;
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  std::shared_ptr<FixedMinimum> minimum = std::make_shared<FixedMinimum>();
  // Declared after `native` and `minimum` because members are built in order and this one takes
  // both; it is also destroyed before them.
  VerifiedRunnerTransport transport{minimum, native.call()};
  const std::string endpoint = "https://runner.example";
};

TEST_F(TransportTest, RequestShapeAndErrorWords) {
  native.script("command", R"({"error":"busy"})");
  EXPECT_EQ(failureOf([&] { transport.exchange(endpoint, sealed(10)); }), RunnerClientFailure::HOST_BUSY);
  // Compared as text, so the member order counts as well as the values.
  EXPECT_EQ(compactJson(native.requests.at(0)),
            R"({"endpoint":"https://runner.example","operation":"command","body":")" +
                platform::toBase64(sealed(10)) + R"("})");
  // "busy" is the host's own answer, so the host counts as verified although the exchange failed.
  EXPECT_EQ(observer->seen, std::vector<std::string>{"verified"});

  native.replies.clear();
  native.script("command", R"({"error":"untrusted","stage":"tls"})");
  EXPECT_EQ(failureOf([&] { transport.exchange(endpoint, sealed(10)); }), RunnerClientFailure::UNAVAILABLE);
  EXPECT_EQ(observer->seen.back(), "refused untrusted tls");

  native.replies.clear();
  native.script("command", R"({"error":"key_changed"})");
  // A changed key has an exception type of its own here; from router_check the same word is a
  // plain UNAVAILABLE.
  EXPECT_THROW(transport.exchange(endpoint, sealed(10)), RunnerKeyChangedException);
  EXPECT_EQ(observer->seen.back(), "refused key_changed -");

  const std::vector<std::pair<std::string, RunnerClientFailure>> words = {
      {"authorization", RunnerClientFailure::AUTHORIZATION},   {"protocol", RunnerClientFailure::PROTOCOL},
      {"list_unavailable", RunnerClientFailure::LIST_UNAVAILABLE}, {"release_revoked", RunnerClientFailure::RELEASE_REVOKED},
      {"anything", RunnerClientFailure::UNAVAILABLE},
  };
  // The last row shows the fallback: a word the transport does not know becomes UNAVAILABLE.
  for (const auto& [word, failure] : words) {
    native.replies.clear();
    native.script("guard", R"({"error":")" + word + R"("})");
    EXPECT_EQ(failureOf([&] { transport.guard(endpoint, sealed(10)); }), failure) << word;
  }
}

TEST_F(TransportTest, AbsentMeansDifferentThingsPerOperation) {
  for (auto op : {"warm", "identity", "host", "command"}) native.script(op, R"({"error":"absent"})");
  EXPECT_NO_THROW(transport.warm(endpoint, sealed(100)));
  EXPECT_EQ(transport.identity(endpoint, "f", 3), std::nullopt);
  EXPECT_EQ(failureOf([&] { transport.host(endpoint); }), RunnerClientFailure::PROTOCOL);
  EXPECT_EQ(failureOf([&] { transport.exchange(endpoint, sealed(10)); }), RunnerClientFailure::UNAVAILABLE);
  // "absent" counts as an answer from the host in all four operations, whether the caller got a
  // value, nothing or a failure.
  EXPECT_EQ(observer->seen, std::vector<std::string>(4, "verified"));
  // Request 1 is the identity call; its body is the compact JSON {"family_id":"f","generation":3}
  // in base64.
  EXPECT_EQ(native.requests.at(1)["body"], platform::toBase64(Bytes{'{', '"', 'f', 'a', 'm', 'i', 'l', 'y', '_', 'i', 'd', '"', ':', '"', 'f', '"', ',', '"', 'g', 'e', 'n', 'e', 'r', 'a', 't', 'i', 'o', 'n', '"', ':', '3', '}'}));
}

TEST_F(TransportTest, MalformedRepliesFailUnchangedAndTellNobody) {
  // Wrong types, trailing text and a non-object surface as JsonError, not as a
  // RunnerClientFailure.
  for (std::string reply : {R"({"error":null,"eighth":1})", R"({"waiting":"yes"})", R"({} x)", R"([])"}) {
    native.replies.clear();
    native.script("command", reply);
    EXPECT_THROW(transport.exchange(endpoint, sealed(10)), platform::JsonError) << reply;
  }
  EXPECT_TRUE(observer->seen.empty());
  native.replies.clear();
  // An empty object parses, but an exchange needs a body. The inner catch checks the message and
  // rethrows so that EXPECT_THROW still sees the exception.
  native.script("command", "{}");
  EXPECT_THROW(
      {
        try {
          transport.exchange(endpoint, sealed(10));
        } catch (const platform::NullValueError& e) {
          EXPECT_STREQ(e.what(), "Required value was null.");
          throw;
        }
      },
      platform::NullValueError);
}

TEST_F(TransportTest, FramesAreCheckedBeforeAnythingIsSent) {
  native.script("command", bodyReply("ok"));
  // The largest frame a command takes is 2,097,394 + 20,486 = 2,117,880 bytes; the next line is
  // one byte more and is refused.
  EXPECT_EQ(transport.exchange(endpoint, sealed(2'097'394 + 20'486)), (Bytes{'o', 'k'}));
  EXPECT_THROW(transport.exchange(endpoint, sealed(2'097'394 + 20'487)), platform::IllegalArgumentError);
  Bytes unsealed = sealed(10);
  unsealed[0] = 'X';
  EXPECT_THROW(transport.exchange(endpoint, unsealed), platform::IllegalArgumentError);
  EXPECT_THROW(transport.warm(endpoint, sealed(21'511)), platform::IllegalArgumentError);
  EXPECT_THROW(transport.join(endpoint, sealed(65'778 + 20'487)), platform::IllegalArgumentError);
  // Only the first exchange reached the library; the four refused frames left no request behind.
  EXPECT_EQ(native.requests.size(), 1u);
  native.script("warm", "{}");
  EXPECT_NO_THROW(transport.warm(endpoint, sealed(21'510)));
}

// The same rules whether the library may answer from the document it keeps ("host") or is to
// ask the host itself ("host_check", a check of the connection).
TEST_F(TransportTest, HostDocumentRules) {
  struct Read {
    std::string operation;
    std::function<std::shared_ptr<const RunnerHost>()> read;
  };
  const std::vector<Read> reads = {{"host", [&] { return transport.host(endpoint); }},
                                   {"host_check", [&] { return transport.checkHost(endpoint); }}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.operation);
    native.replies.clear();
    native.requests.clear();
    // The round before ends with the minimum refused, so it has to be set back for the second
    // operation.
    minimum->admitted = true;
    native.script(r.operation, bodyReply(hostDocument()));
    auto host = r.read();
    EXPECT_EQ(host->hostId, kHostId);
    EXPECT_EQ(host->routingPublicKey, Bytes(32, 0xaa));
    EXPECT_EQ(compactJson(native.requests.at(0)),
              R"({"endpoint":"https://runner.example","operation":")" + r.operation + R"(","body":""})");

    const std::string upper = "0F0E0D0C-0B0A-4908-8706-050403020100";
    // In turn: an id in upper case, a key one digit short, a body that is not JSON, no body at
    // all, and a body that is not base64. A missing body is PROTOCOL here, where exchange throws
    // NullValueError.
    for (std::string reply : {bodyReply(hostDocument(upper)), bodyReply(hostDocument(kHostId, std::string(63, 'a'))),
                              bodyReply("not json"), std::string("{}"), std::string(R"({"body":"%%"})")}) {
      native.replies.clear();
      native.script(r.operation, reply);
      EXPECT_EQ(failureOf([&] { r.read(); }), RunnerClientFailure::PROTOCOL) << reply;
    }

    const std::string doc = hostDocument();
    const Bytes docBytes(doc.begin(), doc.end());
    // The minimum travels beside the body in the reply, not inside the host document.
    const std::string withMinimum = compactJson(Json{
        {"body", platform::toBase64(docBytes)},
        {"minimum", Json{{"ios", {1, 0, 0}}, {"android", 1}}}});
    native.replies.clear();
    native.script(r.operation, withMinimum);
    EXPECT_NO_THROW(r.read());
    // The same reply is still queued, so the changed answer of the minimum check is the only
    // difference.
    minimum->admitted = false;
    EXPECT_EQ(failureOf([&] { r.read(); }), RunnerClientFailure::APP_OUTDATED);
    native.replies.clear();
    native.script(r.operation, compactJson(Json{{"body", platform::toBase64(docBytes)},
                                                {"minimum", Json{{"ios", {1, 0, 0}}, {"android", 1}, {"macos", nullptr}}}}));
    // The check still refuses at this point, so PROTOCOL instead of APP_OUTDATED shows that a
    // malformed minimum is rejected before its answer counts.
    EXPECT_EQ(failureOf([&] { r.read(); }), RunnerClientFailure::PROTOCOL);
  }
}

TEST_F(TransportTest, LibraryLocalOperations) {
  RunnerRouterReport report{std::string(64, 'b'), "v1", 3, 1000};
  native.script("router_check", R"({"error":"list_unavailable"})");
  // For this operation an unavailable list means "no verdict", while guard reports the same word
  // as a failure.
  EXPECT_EQ(transport.routerCheck(report), std::nullopt);
  EXPECT_EQ(native.requests.at(0)["endpoint"], "");
  // A row without a failure expects a verdict. List version 0, an unknown verdict and an
  // additional member are each refused.
  const std::vector<std::pair<std::string, std::optional<RunnerClientFailure>>> rows = {
      {R"({"error":"protocol"})", RunnerClientFailure::PROTOCOL},
      {R"({"error":"untrusted"})", RunnerClientFailure::UNAVAILABLE},
      {R"({"error":"key_changed"})", RunnerClientFailure::UNAVAILABLE},
      {bodyReply(R"({"verdict":"approved","list_version":0})"), RunnerClientFailure::PROTOCOL},
      {bodyReply(R"({"verdict":"maybe","list_version":2})"), RunnerClientFailure::PROTOCOL},
      {bodyReply(R"({"verdict":"approved","list_version":2,"x":1})"), RunnerClientFailure::PROTOCOL},
      {bodyReply(R"({"verdict":"other_repository","list_version":2})"), std::nullopt},
  };
  for (const auto& [reply, failure] : rows) {
    native.replies.clear();
    native.script("router_check", reply);
    if (failure) {
      EXPECT_EQ(failureOf([&] { transport.routerCheck(report); }), *failure) << reply;
    } else {
      EXPECT_EQ(transport.routerCheck(report), (RunnerRouterCheck{RunnerRouterVerdict::OTHER_REPOSITORY, 2}));
    }
  }

  // `tag` and `expires` are pasted in as raw JSON: pass null as a bare word, and a string with its
  // own quotes.
  auto release = [](std::string tag, std::int64_t verified, std::string expires) {
    return bodyReply(R"({"tag":)" + tag + R"(,"digest":")" + std::string(64, 'c') + R"(","verified_at_ms":)" +
                     std::to_string(verified) + R"(,"expires_at_ms":)" + expires + "}");
  };
  native.script("host_release", release("null", 5, "null"));
  EXPECT_EQ(transport.hostRelease(), (RunnerHostRelease{std::nullopt, std::string(64, 'c'), 5, std::nullopt}));
  // One fault each: a tag of 129 characters, a tag starting with a dot, a verification time of 0,
  // an expiry of 0.
  for (std::string bad : {release("\"" + std::string(129, 'a') + "\"", 5, "null"), release("\".a\"", 5, "null"),
                          release("null", 0, "null"), release("null", 5, "0")}) {
    native.replies.clear();
    native.script("host_release", bad);
    EXPECT_EQ(failureOf([&] { transport.hostRelease(); }), RunnerClientFailure::PROTOCOL) << bad;
  }
  native.replies.clear();
  native.script("host_release", R"({"error":"absent"})");
  EXPECT_EQ(transport.hostRelease(), std::nullopt);
  // Even "untrusted" went unreported here, because these operations say nothing about a connection
  // to the host.
  EXPECT_TRUE(observer->seen.empty());
}

std::string streamBody(std::string_view frame) { return bodyReply(frame); }

TEST_F(TransportTest, StreamDeliversFramesInOrderThenCloses) {
  native.script("stream_open", R"({"stream":"s1"})");
  // insert(1, …) puts the flag just after the opening brace, giving {"done":true,"body":"Qw=="}.
  // Once done is set the body is not delivered, so "C" is missing from the frames below.
  for (std::string reply : {std::string(R"({"waiting":true})"), streamBody("A"), std::string(R"({"waiting":true})"), streamBody("B"),
                            bodyReply("C").insert(1, R"("done":true,)")}) {
    native.replies["stream_next"].push_back(reply);
  }
  native.script("stream_close", "{}");
  std::vector<Bytes> frames = platform::toList(transport.stream(endpoint, sealed(10)));
  EXPECT_EQ(frames, (std::vector<Bytes>{{'A'}, {'B'}}));
  EXPECT_EQ(native.operations(), (std::vector<std::string>{"stream_open", "stream_next", "stream_next", "stream_next",
                                                          "stream_next", "stream_next", "stream_close"}));
  // The close names its stream by sending the handle from stream_open as the body.
  EXPECT_EQ(native.requests.back()["body"], platform::toBase64(Bytes{'s', '1'}));
}

// The library answers a stream's opening, a poll that finds no frame yet, the end and the close
// from its own state while its reader waits on the host: the observer hears only of the frames
// and of the failures, as the host gave them.
TEST_F(TransportTest, AStreamTellsTheObserverOnlyWhatCameFromTheHost) {
  const struct {
    const char* name;
    std::vector<std::string> polls;
    std::vector<std::string> told;
  } rows[] = {
      {"frames, then the end",
       {R"({"waiting":true})", streamBody("A"), R"({"waiting":true})", streamBody("B"), R"({"done":true})"},
       {"verified", "verified"}},
      {"the host never answers",
       {R"({"waiting":true})", R"({"waiting":true})", R"({"error":"untrusted","stage":"timeout"})"},
       {"refused untrusted timeout"}},
      {"a frame, then the host is cut off",
       {streamBody("A"), R"({"waiting":true})", R"({"error":"untrusted","stage":"reset"})"},
       {"verified", "refused untrusted reset"}},
      {"the host busy", {R"({"waiting":true})", R"({"error":"busy"})"}, {"verified"}},
  };
  for (const auto& row : rows) {
    native.replies.clear();
    observer->seen.clear();
    native.script("stream_open", R"({"stream":"s1"})");
    for (const auto& poll : row.polls) native.replies["stream_next"].push_back(poll);
    native.script("stream_close", R"({"done":true})");
    // Rows that end in an error word may throw; the failure itself is not examined, only the close
    // and what the observer heard.
    try {
      platform::toList(transport.stream(endpoint, sealed(10)));
    } catch (const RunnerClientException&) {
    }
    EXPECT_EQ(native.operations().back(), "stream_close") << row.name;
    EXPECT_EQ(observer->seen, row.told) << row.name;
  }
}

TEST_F(TransportTest, StreamFailuresCloseExceptWhenOpeningFails) {
  native.script("stream_open", R"({"stream":"s1"})");
  native.script("stream_next", "{}");
  // The close fails too, yet the caller must still get the PROTOCOL failure of the poll that came
  // before it.
  native.script("stream_close", R"({"error":"unavailable"})");
  EXPECT_EQ(failureOf([&] { platform::toList(transport.stream(endpoint, sealed(10))); }), RunnerClientFailure::PROTOCOL);
  EXPECT_EQ(native.operations().back(), "stream_close");

  native.requests.clear();
  native.replies.clear();
  native.script("stream_open", "{}");
  // Without a handle there is nothing to close, so stream_open stays the only operation.
  EXPECT_THROW(platform::toList(transport.stream(endpoint, sealed(10))), platform::NullValueError);
  EXPECT_EQ(native.operations(), std::vector<std::string>{"stream_open"});

  native.requests.clear();
  // One byte over the 2,117,880 a command may carry: a stream's opening frame has the same limit.
  EXPECT_THROW(platform::toList(transport.stream(endpoint, sealed(2'117'881))), platform::IllegalArgumentError);
  EXPECT_TRUE(native.requests.empty());
}

TEST_F(TransportTest, CancellingDuringNextClosesThatHandleFirst) {
  native.script("stream_open", R"({"stream":"h7"})");
  // This reply repeats without end, so only the cancellation can stop the polling.
  native.script("stream_next", R"({"waiting":true})");
  native.script("stream_close", "{}");
  auto scope = platform::Scope::create();
  std::shared_ptr<platform::Job> collector;
  // Atomic because the hook sets it from the launched job while the test's thread reads it.
  std::atomic<bool> closedWhileCancelled{false};
  native.onCall = [&](const std::string& operation) {
    // Cancels while stream_next is still under way, so the transport has to notice on its return
    // and not poll again.
    if (operation == "stream_next") scope.cancel("user left");
    // Records that the scope was already cancelled when the close went out: closing must work in a
    // cancelled job.
    if (operation == "stream_close") closedWhileCancelled = scope.job()->isCancelled();
  };
  std::exception_ptr seen;
  collector = scope.launch([&] {
    try {
      platform::toList(transport.stream(endpoint, sealed(10)));
    } catch (...) {
      seen = std::current_exception();
      // Rethrown so that the job still ends with the cancellation after the test has kept a copy.
      throw;
    }
  });
  // Has to come before the checks: `seen` and the requests are read without a lock once the job
  // has ended.
  collector->joinNonCancellable();
  EXPECT_TRUE(platform::isCancellation(seen));
  EXPECT_TRUE(closedWhileCancelled);
  EXPECT_EQ(native.operations(), (std::vector<std::string>{"stream_open", "stream_next", "stream_close"}));
  EXPECT_EQ(native.requests.back()["body"], platform::toBase64(Bytes{'h', '7'}));
}

}  // namespace
}  // namespace vorla::runner::verified_runner_transport_test
