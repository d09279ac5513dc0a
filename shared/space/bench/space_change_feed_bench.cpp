// 10,000 "space_changed" broadcasts from the local realtime stand-in, through the realtime
// client and the space change feed to a collector, against a plain Beast websocket client that
// only reads the same frames: the floor of any client of the socket.

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/async/scope.hpp"
#include "platform/http/http_client.hpp"
#include "shared/space/space_change_feed.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/realtime/local_realtime.hpp"

namespace vorla::space::space_change_feed_bench_test {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t kBroadcasts = 10'000;
const std::string kSpace = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
const std::string kTopic = "realtime:space:" + kSpace;

nlohmann::ordered_json payload() { return {{"space_id", kSpace}, {"revision", 7}}; }

// Measures the time from the start of a burst until the collector has counted all of it. The
// collector runs in a job of the scope while this thread sends, so received and joined are shared
// between them under mutex.
void BM_FeedToCollector(benchmark::State& state) {
  localservices::LocalBackend backend;
  localservices::LocalRealtime realtime({.publishableKey = backend.publishableKey()});
  platform::BackendClientConfig config;
  config.baseUrl = backend.url();
  config.publishableKey = backend.publishableKey();
  config.http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{});
  config.realtime = platform::BackendRealtimeSettings{.origin = realtime.origin(), .allowPlainLoopback = true};
  auto client = std::make_shared<platform::BackendClient>(std::move(config));
  client->awaitInitialized();
  client->signInWithOtp("bench@example.test");
  // The code requested just above is read back from the local backend, which takes the place of a
  // mailbox.
  auto session = client->verifyEmailOtp(platform::OtpType::EMAIL, "bench@example.test",
                                        backend.latestCode("bench@example.test").value());
  auto feed = RealtimeSpaceChangeFeed::fromClient(client);

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t received = 0;
  bool joined = false;
  auto scope = platform::Scope::create();
  auto collection = scope.launch([&] {
    feed->changes(session->user->id, {kSpace}).collect([&](const SpaceChangeSignal& signal) {
      std::lock_guard lock(mutex);
      // A Joined shows that the subscription is live. It is not counted, so joining again in
      // mid-run doesn't add to received.
      if (std::holds_alternative<space_change_signal::Joined>(signal.value)) {
        joined = true;
      } else {
        ++received;
      }
      changed.notify_all();
    });
  });
  {
    // A broadcast sent before the channel is joined would not be counted, so the first burst has
    // to wait for this.
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return joined; });
  }
  for (auto _ : state) {
    std::size_t target;
    {
      std::lock_guard lock(mutex);
      // received is not set back between passes, so the target is relative: with 10,000 counted,
      // the second pass waits for 20,000. It is read before sending, because signals can arrive
      // while the burst is still going out.
      target = received + kBroadcasts;
    }
    realtime.broadcastRepeated(kTopic, "space_changed", payload(), kBroadcasts);
    std::unique_lock lock(mutex);
    // The limit turns a lost broadcast into a reported error; a plain wait would hang on it.
    if (!changed.wait_for(lock, 60s, [&] { return received >= target; })) {
      state.SkipWithError("broadcasts were lost");
      break;
    }
  }
  // The collector's lambda refers to the locals above, so its job must have ended before they are
  // destroyed.
  collection->cancelAndJoin();
  client->close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBroadcasts));
}

void BM_PlainBeastReader(benchmark::State& state) {
  namespace beast = boost::beast;
  localservices::LocalRealtime realtime;
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::resolver resolver(ioc);
  beast::websocket::stream<beast::tcp_stream> ws(ioc);
  auto results = resolver.resolve("127.0.0.1", std::to_string(realtime.port()));
  beast::get_lowest_layer(ws).connect(results);
  ws.handshake("127.0.0.1:" + std::to_string(realtime.port()),
               "/realtime/v1/websocket?apikey=local-publishable-key&vsn=1.0.0");
  nlohmann::ordered_json join = {{"topic", kTopic}, {"event", "phx_join"}, {"payload", nlohmann::ordered_json::object()},
                                 {"ref", "1"}, {"join_ref", "1"}};
  ws.write(boost::asio::buffer(join.dump()));
  beast::flat_buffer buffer;
  // Takes the answer to the join off the socket, so that the loop doesn't count it as a broadcast.
  ws.read(buffer);
  buffer.consume(buffer.size());
  for (auto _ : state) {
    realtime.broadcastRepeated(kTopic, "space_changed", payload(), kBroadcasts);
    for (std::size_t i = 0; i < kBroadcasts; ++i) {
      ws.read(buffer);
      benchmark::DoNotOptimize(buffer.size());
      // A read appends to the buffer; without this the buffer would grow with each frame.
      buffer.consume(buffer.size());
    }
  }
  ws.close(beast::websocket::close_code::normal);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBroadcasts));
}

// Much of the work happens on other threads, which this thread's CPU time would miss, so both
// benchmarks are judged by wall time.
BENCHMARK(BM_FeedToCollector)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBeastReader)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorla::space::space_change_feed_bench_test
