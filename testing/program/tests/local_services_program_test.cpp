// vorla-local-services started as a child process on a temporary state directory, read
// through its output and driven with the product's own clients.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "platform/realtime/realtime_client.hpp"
#include "platform/settings/settings_store.hpp"
#include "runner-client/internal/approval/approval.hpp"
#include "runner-client/internal/transport/transport.hpp"
#include "shared/account/versions/app_version_gate.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/runner/runner_reply.hpp"
#include "testing/program/local_services.hpp"
#include "testing/runner/listed_device.hpp"
#include "testing/runner/boxes.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/runner_test_device.hpp"
#include "testing/space/space_record_factory.hpp"

// POSIX leaves the declaration to the program. It is passed to `posix_spawn` so that the child
// runs with the test's own environment.
extern char** environ;

namespace vorla::localservices::local_services_program_test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// A ceiling for waits that normally end much sooner; none of them sleeps for the whole time.
constexpr auto kBound = 20s;

// The program as a child process: its standard input written line by line, its standard output
// read line by line, its standard error collected whole.
class Program {
 public:
  // Connects three pipes to the child's descriptors 0, 1 and 2 and starts it. The failures here
  // are reported as test failures without stopping the constructor.
  explicit Program(const std::vector<std::string>& arguments) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child, apart from the three that `dup2` copies
    // without the flag. Otherwise the child would hold the writing end of its own input and would
    // not see it end after `closeInput`.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> all{VORLA_LOCAL_SERVICES};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in `all`, which must therefore be complete before the
    // loop and stay unchanged until the spawn. The null pointer ends the list.
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed on this side by now. Were `out[1]` or `err[1]` still open here,
    // reading would not come to an end when the child exits.
    in_ = in[1];
    out_ = out[0];
    // Reads standard error all along, because a child that fills that pipe would block while the
    // test waits for a line on standard output. The thread owns this descriptor and closes it when
    // the read reports the end or an error.
    errReader_ = std::thread([this, fd = err[0]] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        std::lock_guard lock(mutex_);
        err_.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
  }

  // Ends a child the test did not wait for, for example after a failed assertion. The kill comes
  // first: the reader thread ends once the child's standard error is closed, and joining it before
  // that could block.
  ~Program() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      // Reaps the killed child, so it does not remain as a zombie for the rest of the test run.
      wait(kBound);
    }
    closeInput();
    ::close(out_);
    // A thread still joinable at its destruction would terminate the test process, and this one
    // uses `mutex_` and `err_`, so it has to end before they are destroyed.
    if (errReader_.joinable()) errReader_.join();
  }

  // One line on the program's standard input.
  void send(const std::string& line) {
    // Line and newline go out in one write. The input must still be open: after `closeInput` the
    // descriptor is -1 and the write fails the check.
    const std::string text = line + "\n";
    EXPECT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // May be called again: the descriptor is set to -1, so the destructor does not close a number
  // that has since been given to something else.
  void closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // The next line of standard output, none at its end or after `bound`.
  std::optional<std::string> line(std::chrono::milliseconds bound = kBound) {
    // One deadline for the whole call, so output that trickles in without a newline does not
    // extend the wait.
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (true) {
      // What is already buffered comes first, as one read can bring several lines. After "a\nb"
      // arrives, "a" is returned and "b" stays for the next call, which continues from it.
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
      // Must return before the poll: a negative timeout would make `poll` wait without limit.
      if (left.count() <= 0) return std::nullopt;
      pollfd wait{out_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      // At the end of the output an unfinished last line stays in `buffer_` and is not returned.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // A missing line fails the test with the child's standard error in the message and gives a null
  // value; a line that is not JSON gives a discarded value. Neither stops the test here, so
  // callers check what they got.
  Json jsonLine() {
    auto text = line();
    EXPECT_TRUE(text) << "no line; standard error: " << errorText();
    return text ? Json::parse(*text, nullptr, false) : Json();
  }

  // To be used before `wait` has reaped the child; afterwards the system may have given its
  // process id to another process.
  void signal(int number) { ::kill(pid_, number); }

  // The exit status (or 128 + the signal), none when it has not ended within `bound`.
  std::optional<int> wait(std::chrono::milliseconds bound) {
    const auto limit = std::chrono::steady_clock::now() + bound;
    // A child can be reaped once, so its status is kept and later calls return it without asking
    // the system again.
    while (!status_) {
      int status = 0;
      // Asks without blocking, every 10 ms, because a blocking `waitpid` could not keep to the
      // bound.
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        // A child ended by SIGKILL, signal 9, is reported as 137, which keeps it apart from an
        // exit status of 0.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > limit) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return status_;
  }

  std::string errorText() {
    // Once the child has ended, joining the reader makes the text complete; before that the result
    // is what has arrived so far. The join comes before the lock because the reader needs the same
    // mutex to append its last bytes.
    if (status_ && errReader_.joinable()) errReader_.join();
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  // Bytes read from standard output but not yet returned by `line`.
  std::string buffer_;
  std::thread errReader_;
  // Guards `err_`, which the reader thread appends to while the test's thread copies it.
  std::mutex mutex_;
  std::string err_;
  // Empty until `wait` has reaped the child; the destructor takes empty as still to be killed.
  std::optional<int> status_;
};

// A file that cannot be opened reads as an empty text, which a following `Json::parse` rejects
// with an exception.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int portOf(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

// Finds out by connecting, so it is true when some process accepts connections on the loopback
// port, whichever process that is.
bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// A socket listening on `wanted` of 127.0.0.1, by default a free port (closed by the
// destructor); `port` is 0 when it could not be had.
struct HeldPort {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  explicit HeldPort(int wanted = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(wanted));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A port a program just stopped listening on may still hold its closed connections (waiting
    // out their time): those do not hold the port, a listener does.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // On failure `port` stays 0 while the socket remains open until the destructor closes it.
    // Listening as well as binding makes the port count as taken for others.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) return;
    // With `wanted` 0 the system picks the port, so the number has to be read back from the
    // socket.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~HeldPort() { ::close(fd); }
};

// A free port below the ephemeral range, claimed for `owner`'s stand-ins: once closed, no
// connection nor server listening on port 0 elsewhere is handed it, nor does another state
// directory's first start pick it, before the program listens on it.
int quietFreePort(const fs::path& owner) {
  const auto keepable = keepablePorts();
  // Without a range below the ephemeral ports, a port picked by the system has to do. It is free
  // when returned but not claimed.
  if (!keepable) return HeldPort().port;
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> pick(keepable->first, keepable->second);
  for (;;) {
    const int candidate = pick(random);
    if (!claimKeptPort(candidate, owner)) continue;
    HeldPort held(candidate);
    // The number is copied out before `held` is destroyed, so the port is closed again when the
    // caller gets it.
    if (held.port != 0) return held.port;
  }
}

class LocalServicesProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the chosen name over the X's in place, hence the writable string.
    std::string pattern = (fs::temp_directory_path() / "vorla-local-services-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // Only named here and not created: the program is to make the directory itself, and a test
    // checks the permissions it gives it.
    state_ = root_ / "state";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Starts the program on the state directory; the first line, checked to be the origins line.
  Json start(Program& program) {
    Json first = program.jsonLine();
    EXPECT_TRUE(first.is_object() && first.contains("origins") && first.contains("services")) << first.dump();
    return first;
  }

  // Read anew at each call, since a restarted program may write other origins. It is called after
  // `start`, when the first line has announced the services.
  Json services() const { return Json::parse(readFile(state_ / "services.json")); }

  // Without an HTTP answer the test fails, the result is null and `*status` stays as it was. An
  // empty body gives null as well, while other text that is not JSON gives a discarded value.
  static Json post(const std::string& origin, const std::string& path, const Json& body, const std::string& key,
                   const std::optional<std::string>& token = std::nullopt, int* status = nullptr) {
    httplib::Client client(origin);
    httplib::Headers headers{{"apikey", key}};
    if (token) headers.emplace("Authorization", "Bearer " + *token);
    auto result = client.Post(path, headers, body.dump(), "application/json");
    EXPECT_TRUE(result) << path;
    if (!result) return Json();
    if (status) *status = result->status;
    return result->body.empty() ? Json() : Json::parse(result->body, nullptr, false);
  }

  // Signs `email` in through the mailed code the program prints.
  Json signIn(Program& program, const std::string& backend, const std::string& key, const std::string& email) {
    int status = 0;
    post(backend, "/auth/v1/otp", Json{{"email", email}}, key, std::nullopt, &status);
    EXPECT_EQ(status, 200);
    // Takes the next line of output as the mail, so earlier lines must have been read by now.
    // Reading it here also keeps it from being mistaken for the answer to a later command.
    Json mail = program.jsonLine();
    EXPECT_EQ(mail.value("mail", ""), email) << mail.dump();
    EXPECT_EQ(mail.value("code", "").size(), 6u) << mail.dump();
    Json session = post(backend, "/auth/v1/verify", Json{{"type", "email"}, {"email", email}, {"token", mail.value("code", "")}},
                        key, std::nullopt, &status);
    EXPECT_EQ(status, 200) << session.dump();
    return session;
  }

  static Json call(runnerclient::Gateway& gateway, const std::string& origin, const std::string& operation,
                   const platform::Bytes& body = {}) {
    // Converts between the two byte types on the way in. The reply is parsed with exceptions on,
    // so one that is not JSON ends the test.
    auto reply = gateway.call(runnerclient::asBytes(requestJson(origin, operation, runnerclient::Bytes(body.begin(), body.end()))));
    return Json::parse(std::string(reply.begin(), reply.end()));
  }

  static std::string textOf(const Json& reply) {
    const platform::Bytes body = bodyOf(reply);
    return std::string(body.begin(), body.end());
  }

  // Empty when the reply has no body, as with the error replies.
  static platform::Bytes bodyOf(const Json& reply) {
    runnerclient::Bytes out;
    if (reply.contains("body")) runnerclient::decodeBase64Strict(reply["body"].get<std::string>(), out);
    return platform::Bytes(out.begin(), out.end());
  }

  // The release list's version as the list origin serves it, checked against the anchor.
  static std::uint64_t listVersion(const Json& services) {
    // Two separate checks: TLS is verified against the CA from services.json, and the document's
    // signature against the anchor from the same file. An unreachable list gives 0, which is below
    // the first version expected by the test.
    httplib::SSLClient client("127.0.0.1", portOf(services["origins"]["release_list"]));
    const std::string ca = services["list_ca_pem"];
    BIO* bio = BIO_new_mem_buf(ca.data(), static_cast<int>(ca.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, cert);
    // The store holds its own reference to the certificate, so this one can be dropped. The store
    // itself passes to the client and is not freed here.
    X509_free(cert);
    client.set_ca_cert_store(store);
    client.enable_server_certificate_verification(true);
    auto result = client.Get("/approved-releases.v2.json");
    EXPECT_TRUE(result && result->status == 200);
    if (!result) return 0;
    runnerclient::Bytes anchor;
    runnerclient::decodeBase64Strict(services["list_anchor"].get<std::string>(), anchor);
    const auto verified = runnerclient::Scheme::v2().verify(runnerclient::asBytes(result->body), anchor);
    EXPECT_FALSE(verified.document.approved.empty());
    for (const auto& release : verified.document.approved) {
      EXPECT_TRUE(release.minimumApp);
      if (release.minimumApp) {
        // All three numbers are zero, a minimum that no macOS version falls below.
        EXPECT_EQ(release.minimumApp->macos, (std::array<std::uint32_t, 3>{}));
      }
    }
    return verified.document.version;
  }

  fs::path root_;
  fs::path state_;
};

TEST_F(LocalServicesProgramTest, ServesASignedInClientEndToEndStopsCleanlyAndComesBackWithItsState) {
  const std::string email = "ada@example.com";
  const std::string spaceId = platform::randomUuidV4();
  const std::string objectId = platform::randomUuidV4();
  // Declared outside the block because the second run is compared with what the first one
  // returned.
  Json session;
  Json firstServices;
  std::uint64_t firstListVersion = 0;
  std::string firstRoutingKey;
  std::vector<int> ports;
  {
    Program program({"--state", state_.string()});
    Json first = start(program);
    EXPECT_EQ(first["services"], (state_ / "services.json").string());
    firstServices = services();
    const Json& origins = first["origins"];
    EXPECT_EQ(firstServices["origins"], origins);
    for (const char* name : {"backend", "realtime", "runner", "release_list", "downloads", "analytics"}) {
      ASSERT_TRUE(origins.contains(name)) << name;
      // Kept to check, once the program has ended, that none of the ports is still listening.
      ports.push_back(portOf(origins[name]));
    }
    // A 404 for an unknown path shows that a server is answering there, which a bare open port
    // would not.
    for (const char* name : {"backend", "downloads", "analytics"}) {
      httplib::Client client(origins[name].get<std::string>());
      auto answered = client.Get("/nothing-here");
      ASSERT_TRUE(answered) << name;
      EXPECT_EQ(answered->status, 404) << name;
    }
    const std::string backend = origins["backend"];
    const std::string key = firstServices["publishable_key"];

    // Sign-in by the printed code.
    session = signIn(program, backend, key, email);
    const std::string token = session.value("access_token", "");
    ASSERT_FALSE(token.empty());
    const std::string account = session["user"]["id"];

    // The connectors function takes the user's token; a connection made now outlives the restart.
    httplib::Client connectors(backend);
    const httplib::Headers bearer{{"Authorization", "Bearer " + token}};
    auto connected = connectors.Post("/functions/v1/connectors", bearer,
                                     R"({"action":"connect","connectorId":"weather"})", "application/json");
    ASSERT_TRUE(connected);
    EXPECT_EQ(Json::parse(connected->body)["data"]["connectionId"], "noauth_weather") << connected->body;
    auto refused = connectors.Post("/functions/v1/connectors", httplib::Headers{{"Authorization", "Bearer nope"}},
                                   R"({"action":"list"})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    // A test gateway built from services.json verifies the host and the list; the host's
    // minimum names no desktop version, so the version gate admits any desktop build.
    runnerclient::Gateway gateway(testGatewaySettings(firstServices));
    const std::string runner = origins["runner"];
    Json host = call(gateway, runner, "host");
    ASSERT_TRUE(host.contains("body")) << host.dump();
    Json hostDocument = Json::parse(textOf(host));
    EXPECT_EQ(hostDocument["host_id"], firstServices["runner_host_id"]);
    firstRoutingKey = hostDocument["routing_public_key"];
    ASSERT_TRUE(host.contains("minimum")) << host.dump();
    EXPECT_FALSE(host["minimum"].contains("macos")) << host.dump();
    auto minimum = account::RunnerAppMinimum::parse(platform::Json::parse(host["minimum"].dump()));
    ASSERT_TRUE(minimum);
    auto settings = platform::SettingsStore::openFile(root_ / "group.json");
    // A desktop build whose version cannot be read, and one far below the mobile minimums.
    for (auto installed : {account::InstalledAppVersion::mac(std::nullopt, std::nullopt),
                           account::InstalledAppVersion::mac("0.1", "1")}) {
      account::AppVersionGateRepo gate(installed, false, account::AppMinimumStore(settings));
      EXPECT_TRUE(gate.admits(*minimum)) << installed.toText();
    }
    firstListVersion = listVersion(firstServices);
    EXPECT_GE(firstListVersion, 1u);

    // The runner knows a device only once its account list names it: before the account's
    // bootstrap a device's "list" is refused whatever its token; after it, an unknown token
    // is refused as such, and the session's token with an enrollment the runner never made
    // still is (nothing sealed either way).
    SpaceRecordFactory factory(std::make_shared<encryption::LibsodiumCryptoBox>());
    const TestDevice writer = SpaceRecordFactory::device(account, spaceId, platform::randomUuidV4(), 7);
    // Made from the writer's key id and seed, so the device that seals commands is the one the
    // account's list will name. The enrollment id is random and is not registered with the runner.
    RunnerTestDevice device(RunnerEnrollment{platform::randomUuidV4(), 1, ""}, writer.keyId, writer.seed);
    const platform::Bytes runnerKey = platform::fromHex(firstServices["runner_public_key"].get<std::string>());
    const platform::Bytes routingKey = platform::fromHex(firstRoutingKey);
    const runner::Json list = runner::Json{{"operation", "list"}, {"version", 2}, {"after_conversation", nullptr}};
    // Seals the same command anew for each call, so the relayed boxes differ in the token and not
    // in what they ask.
    const auto relay = [&](const std::string& with) { return call(gateway, runner, "command", device.seal(list, with, runnerKey, routingKey).box); };
    // Before the bootstrap both tokens get the same answer. Afterwards the unknown one gets
    // `authorization`, while the valid one still fails, now for the unknown enrollment.
    EXPECT_EQ(relay(token), Json({{"error", "unavailable"}}));
    EXPECT_EQ(relay("not-a-token-of-this-backend"), Json({{"error", "unavailable"}}));
    int status = 0;
    const encryption::SignedVersion genesis = factory.accountGenesis(writer);
    // Writes bytes as `\x` and hex digits, the text form of a bytea; the bytes 1 and 2 become
    // `\x0102`.
    const auto wire = [](platform::ByteView bytes) { return "\\x" + platform::toHex(bytes); };
    // The device's key and the signed first version of the list belong together. The recovery
    // values, blob and commitment are fixed filler bytes.
    const Json bootstrap =
        post(backend, "/rest/v1/rpc/list_account_bootstrap",
             Json{{"p_space_id", spaceId},
                  {"p_device_key_id", writer.keyId},
                  {"p_device_public_key", wire(device.publicKey())},
                  {"p_recovery_key_id", platform::randomUuidV4()},
                  {"p_recovery_public_key", wire(platform::Bytes(32, 3))},
                  {"p_recovery_proof_envelope", wire(platform::Bytes{4})},
                  {"p_recovery_proof_hash", wire(platform::Bytes(32, 5))},
                  {"p_blob", wire(platform::Bytes{6})},
                  {"p_commitment", wire(platform::Bytes(32, 7))},
                  {"p_registration_id", platform::randomUuidV4()},
                  {"p_body", wire(genesis.body.view())},
                  {"p_signature", wire(genesis.signature.view())}},
             key, token, &status);
    ASSERT_EQ(status, 200) << bootstrap.dump();
    EXPECT_EQ(relay("not-a-token-of-this-backend"), Json({{"error", "authorization"}}));
    EXPECT_EQ(relay(token), Json({{"error", "unavailable"}}));

    // A record put through the space procedures is broadcast to a client joined with the token.
    platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
    platform::RealtimeClientConfig config;
    config.origin = origins["realtime"];
    config.publishableKey = key;
    config.accessToken = [token]() -> std::optional<std::string> { return token; };
    config.allowPlainLoopback = true;
    config.scope = scope;
    platform::RealtimeClient realtime(std::move(config));
    auto channel = realtime.channel("space:" + spaceId);
    // Unlimited, so the collector can hand over a payload without waiting for the test to receive
    // it.
    platform::Channel<std::string> received(platform::kUnlimited);
    // The lambda refers to `channel` and `received` on this stack, so the collector has to be
    // cancelled and joined before they go out of scope.
    auto collector = scope.launch([&] {
      channel->broadcasts("space_changed").collect([&](const platform::OrderedJson& payload) { received.send(payload.dump()); });
    });
    // The collector must be in place before the channel subscribes and the record is put, or the
    // broadcast could pass with nobody listening for it.
    platform::withTimeout(kBound, [&] { channel->awaitBroadcastCollectors(1); });
    channel->subscribe();
    platform::withTimeout(kBound, [&] {
      return channel->status().waitUntil([](auto s) { return s == platform::RealtimeChannelStatus::SUBSCRIBED; });
    });

    const auto writerList = factory.accountList(writer);
    const std::int32_t kind = encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION);
    // Sealed with the same space, object, kind and epoch that the request names in clear below.
    // Its revision is 1 because the put creates the record: it expects revision 0 and is answered
    // with 1.
    const auto record = factory.seal(space::SpaceRecordMetadata{spaceId, objectId, kind, std::nullopt, 1, 1, account, account},
                                     platform::Bytes{1, 2, 3}, factory.deviceSigner(writer, writerList.head));
    Json put = post(backend, "/rest/v1/rpc/record_put",
                    Json{{"p_space_id", spaceId},
                         {"p_object_id", objectId},
                         {"p_kind", kind},
                         {"p_parent_id", nullptr},
                         {"p_epoch", 1},
                         {"p_expected_record_revision", 0},
                         {"p_expected_authority_revision", 1},
                         {"p_ciphertext", "\\x" + record.ciphertext}},
                    key, token, &status);
    EXPECT_EQ(status, 200) << put.dump();
    EXPECT_EQ(put, Json({{"object_id", objectId}, {"revision", 1}}));
    // Compared as text, so the key order counts as well: `space_id` before `revision`.
    EXPECT_EQ(platform::withTimeout(kBound, [&] { return received.receive(); }),
              Json({{"space_id", spaceId}, {"revision", 1}}).dump());
    // The collector ends first, then the client it listens through, then the scope that both run
    // in.
    collector->cancel();
    collector->joinNonCancellable();
    realtime.close();
    scope.cancel();
    scope.job()->joinNonCancellable();

    // SIGTERM: exit 0 within 5 s with every port closed.
    const auto asked = std::chrono::steady_clock::now();
    program.signal(SIGTERM);
    // Waits up to 20 s although 5 s is the limit, so a slow stop is reported as too slow and not
    // as one that did not happen.
    EXPECT_EQ(program.wait(kBound), 0) << program.errorText();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    for (int port : ports) EXPECT_FALSE(listening(port)) << port;

    // Nothing on standard error holds a token or a key.
    const std::string errors = program.errorText();
    const Json keys = Json::parse(readFile(state_ / "keys.json"))["state"];
    std::vector<std::string> secrets{token, session.value("refresh_token", ""), keys["backend_token_secret"],
                                     keys["evidence_authority_seed"], keys["list_anchor_seed"],
                                     keys["runner"]["routing_seed"], keys["runner"]["frame_seed"],
                                     keys["update_signing_seed"]};
    for (const auto& secret : secrets) EXPECT_EQ(errors.find(secret), std::string::npos);
    EXPECT_EQ(errors.find("PRIVATE KEY"), std::string::npos);
  }

  // The directory and its files are the user's alone.
  struct stat info {};
  ASSERT_EQ(::stat(state_.c_str(), &info), 0);
  // The mask leaves the permission bits and drops the file type that `st_mode` also holds.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Looks at direct entries and expects 0600 of each, so a subdirectory, which needs the execute
  // bit to be entered, would fail here too.
  for (const auto& entry : fs::directory_iterator(state_)) {
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
  }

  // Restarted on the same directory: the same CA, routing key and host id; the earlier refresh
  // token refreshes; the record is still listed; the release list's version is higher.
  Program again({"--state", state_.string()});
  Json first = start(again);
  const Json restarted = services();
  EXPECT_EQ(restarted["list_ca_pem"], firstServices["list_ca_pem"]);
  EXPECT_EQ(restarted["runner_host_id"], firstServices["runner_host_id"]);
  EXPECT_EQ(restarted["publishable_key"], firstServices["publishable_key"]);
  // The update feed keeps its signing key and is served under the same CA.
  EXPECT_EQ(restarted["update_public_key"], firstServices["update_public_key"]);
  {
    const std::string feed = restarted["update_feed"];
    ASSERT_EQ(feed.rfind("https://127.0.0.1:", 0), 0u) << feed;
    const std::string ca = restarted["list_ca_pem"];
    BIO* bio = BIO_new_mem_buf(ca.data(), static_cast<int>(ca.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
    // The port is read from an address with a path: `portOf` stops at the slash after the digits.
    httplib::SSLClient updates("127.0.0.1", portOf(feed));
    updates.set_ca_cert_store(store);
    updates.enable_server_certificate_verification(true);
    auto served = updates.Get("/updates/feed.json");
    ASSERT_TRUE(served) << "the feed is served under the program's CA";
    EXPECT_EQ(served->status, 200);
    EXPECT_TRUE(Json::parse(served->body)["releases"].is_array()) << served->body;
  }
  const std::string backend = first["origins"]["backend"];
  const std::string key = restarted["publishable_key"];
  runnerclient::Gateway gateway(testGatewaySettings(restarted));
  Json host = call(gateway, restarted["origins"]["runner"], "host");
  ASSERT_TRUE(host.contains("body")) << host.dump();
  EXPECT_EQ(Json::parse(textOf(host))["routing_public_key"], firstRoutingKey);
  // Strictly higher, since a client that remembers the version it saw last must not be shown an
  // equal or older one as new.
  EXPECT_GT(listVersion(restarted), firstListVersion);

  int status = 0;
  httplib::Client client(backend);
  // This refresh token was issued by the first process, so accepting it shows that sessions are
  // kept on disk.
  auto refreshed = client.Post("/auth/v1/token?grant_type=refresh_token", httplib::Headers{{"apikey", key}},
                               Json{{"refresh_token", session["refresh_token"]}}.dump(), "application/json");
  ASSERT_TRUE(refreshed);
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  const std::string token = Json::parse(refreshed->body)["access_token"];
  Json listed = post(backend, "/rest/v1/rpc/record_list",
                     Json{{"p_space_id", spaceId},
                          {"p_kind", encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION)},
                          {"p_parent_id", nullptr},
                          {"p_after_object_id", nullptr},
                          {"p_limit", 10}},
                     key, token, &status);
  EXPECT_EQ(status, 200) << listed.dump();
  ASSERT_EQ(listed["records"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["records"][0]["object_id"], objectId);
  auto connections = client.Post("/functions/v1/connectors", httplib::Headers{{"Authorization", "Bearer " + token}},
                                 R"({"action":"list"})", "application/json");
  ASSERT_TRUE(connections);
  const Json kept = Json::parse(connections->body)["data"];
  ASSERT_EQ(kept["connections"].size(), 1u) << connections->body;
  EXPECT_EQ(kept["connections"][0]["id"], "noauth_weather");
  EXPECT_EQ(kept["connectors"][0]["name"], "Weather");
  // The first run was ended with SIGTERM; SIGINT has to lead to the same clean exit.
  again.signal(SIGINT);
  EXPECT_EQ(again.wait(kBound), 0) << again.errorText();
}

// The runner's conversations are its saved state: a family conversation and a reply waiting
// for its author's review (a private draft) are there again after a restart on the same state.
TEST_F(LocalServicesProgramTest, AFamilyConversationAndAPrivateDraftOutliveARestart) {
  const RunnerEnrollment enrollment{platform::randomUuidV4(), 1, platform::randomUuidV4()};
  RunnerTestDevice device(enrollment);
  const std::string family = platform::randomUuidV4(), personal = platform::randomUuidV4();
  const std::string familyTurn = platform::randomUuidV4(), reviewedTurn = platform::randomUuidV4();
  const std::string email = "ada@example.com";
  // Runs one command the whole way: seals it for the runner, relays it through a gateway and opens
  // the answer with the id of its request. Gateway, keys and token are taken from the given
  // instance on each call, so the same lambda serves before and after the restart.
  const auto exchange = [&](LocalServices& services, const runner::Json& command) {
    const Json document = services.servicesDocument();
    runnerclient::Gateway gateway(testGatewaySettings(document));
    const platform::Bytes runnerKey = platform::fromHex(document["runner_public_key"].get<std::string>());
    const std::string token = services.backend().issueSession(email)["access_token"];
    auto sealed = device.seal(command, token, runnerKey, services.runner().routingPublicKey());
    const Json relayed = call(gateway, document["origins"]["runner"], "command", sealed.box);
    EXPECT_TRUE(relayed.contains("body")) << relayed.dump();
    return runner::decodeRunnerReply(device.open(bodyOf(relayed), sealed.requestId, 0, runnerKey));
  };
  const auto create = [](const std::string& id, const char* scope) {
    return runner::Json{{"operation", "create"}, {"version", 2}, {"conversation_id", id}, {"scope", scope}};
  };
  // Expects revision 1, the one a conversation has right after `create`. It therefore suits a
  // conversation's first turn; the command id is new at each call.
  const auto submit = [](const std::string& id, const std::string& turn) {
    return runner::Json{{"operation", "submit"},
                        {"request",
                         {{"version", 2},
                          {"conversation_id", id},
                          {"command_id", platform::randomUuidV4()},
                          {"expected_revision", 1},
                          {"turn_id", turn},
                          {"text", "Hello?"}}}};
  };
  const auto progress = [](const std::string& id, const std::string& turn) {
    return runner::Json{{"operation", "progress"}, {"version", 2}, {"conversation_id", id}, {"turn_id", turn}};
  };
  // `std::get` throws when the reply is of another kind, so a refusal ends the test here and is
  // not read as a status.
  const auto statusOf = [](const runner::RunnerReply& reply) {
    return std::get<runner::reply::Progress>(reply).turn.status;
  };
  {
    // The services run inside the test process here, because the test enrolls a device and scripts
    // a reply through their objects.
    LocalServices services(LocalServicesOptions{.stateDirectory = state_});
    // The device on its account's list, which founded the family its enrollment serves.
    services.runner().enroll(enrollment);
    listDevice(services.lists(), services.backend().issueSession(email)["user"]["id"], device, enrollment.familyId);
    exchange(services, create(family, "family"));
    exchange(services, submit(family, familyTurn));
    EXPECT_EQ(statusOf(exchange(services, progress(family, familyTurn))), runner::RunnerTurnStatus::PUBLISHED);
    ScriptedReply review;
    review.awaitReview = true;
    // Set after the family turn has been published and before the personal one is submitted, so
    // the review applies to the personal reply.
    services.runner().scriptReply(review);
    exchange(services, create(personal, "personal"));
    exchange(services, submit(personal, reviewedTurn));
    EXPECT_EQ(statusOf(exchange(services, progress(personal, reviewedTurn))),
              runner::RunnerTurnStatus::AWAITING_REVIEW);
    EXPECT_TRUE(services.stop());
  }
  // Nothing is enrolled, listed or scripted on this instance: that it accepts the device's
  // commands at all already rests on the saved state.
  LocalServices again(LocalServicesOptions{.stateDirectory = state_});
  const auto snapshot = std::get<runner::reply::Snapshot>(exchange(
      again, runner::Json{{"operation", "snapshot"}, {"version", 2}, {"conversation_id", family}, {"after_message", 0}}));
  // The question and its reply. The assertion ends the test before the index below could reach
  // past a shorter list.
  ASSERT_EQ(snapshot.snapshot.messages.size(), 2u);
  // The program's replies name the question they answer.
  EXPECT_EQ(snapshot.snapshot.messages[1].text, "Hello from the local runner. You asked: “Hello?”.");
  const auto turn = std::get<runner::reply::Turn>(exchange(
      again,
      runner::Json{{"operation", "turn"}, {"version", 2}, {"conversation_id", personal}, {"turn_id", reviewedTurn}}));
  EXPECT_EQ(turn.turn.status, runner::RunnerTurnStatus::AWAITING_REVIEW);
  // The script changed `awaitReview` alone, so the draft is the text of a default `ScriptedReply`.
  EXPECT_EQ(turn.turn.privateDraft, std::optional(ScriptedReply().replyText()));
  again.stop();
}

TEST_F(LocalServicesProgramTest, PushCommandsOnStandardInputAreAnsweredALineEachAndItsEndStopsNothing) {
  Program program({"--state", state_.string()});
  const Json first = start(program);
  const std::string backend = first["origins"]["backend"];
  const std::string key = services()["publishable_key"];
  // Creates the account the pushes address, and reads the printed mail so that the next line of
  // output is the first command's answer.
  signIn(program, backend, key, "grace@example.test");

  // The pushes fail one step later each time: no such account, then no conversation, and with an
  // `object_id` given, no personal space. The last line is not JSON at all and is answered without
  // a `pushed` member.
  const struct {
    const char* name;
    std::string line;
    Json answer;
  } commands[] = {
      {"an unknown address", R"({"push":{"email":"nobody@example.test","preview_body":"Hi"}})",
       Json{{"pushed", nullptr}, {"error", "no account has the address nobody@example.test"}}},
      {"an account without a conversation", R"({"push":{"email":"grace@example.test","preview_body":"Hi"}})",
       Json{{"pushed", nullptr}, {"error", "the account has no personal conversation"}}},
      {"a conversation of an account without a personal space",
       R"({"push":{"email":"grace@example.test","object_id":"0a1b2c3d-4e5f-4061-9273-8495a6b7c8d9","preview_body":"Hi"}})",
       Json{{"pushed", nullptr}, {"error", "the account has no personal space"}}},
      {"no JSON", "push grace", Json{{"error", "a command is one JSON object such as {\"push\":{...}}"}}},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    // One command and one answer at a time, so an answer that is missing or doubled shows up at
    // the case that caused it.
    program.send(c.line);
    EXPECT_EQ(program.jsonLine(), c.answer);
  }

  // Without standard input the services go on.
  program.closeInput();
  // A new sign-in code shows both that the backend still answers and that standard output still
  // carries its lines.
  int status = 0;
  post(backend, "/auth/v1/otp", Json{{"email", "grace@example.test"}}, key, std::nullopt, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(program.jsonLine().value("mail", ""), "grace@example.test");
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(kBound), std::optional<int>(0)) << program.errorText();
}

// The services listen where they listened before, as the real ones keep their addresses: a
// device's saved connection to its family's host names the runner's origin, and one saved
// against another origin no longer counts. The first start picks ports no other program is
// handed meanwhile. A kept port another program holds meanwhile gives
// way to a free one, said on standard error; the other services keep theirs.
TEST_F(LocalServicesProgramTest, ARestartListensAtTheSameOriginsAndATakenPortGivesWayToAFreeOne) {
  Json before;
  std::string feed;
  for (int round = 0; round < 2; ++round) {
    Program program({"--state", state_.string()});
    const Json origins = start(program)["origins"];
    // The first round records the origins, so its own comparison below holds by itself; the second
    // round is the one that tests the restart.
    if (round == 0) {
      before = origins;
      feed = services()["update_feed"];
      // Below the ephemeral range, so no connection nor server elsewhere takes one meanwhile.
      int ephemeralLow = 0;
      // The first number in this Linux file is the low end of the ephemeral range. If it cannot be
      // read the value stays 0, and the comparisons below fail instead of passing unnoticed.
      std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
      for (const auto& [name, origin] : origins.items())
        EXPECT_LT(portOf(origin.get<std::string>()), ephemeralLow) << name;
    }
    EXPECT_EQ(origins, before);
    EXPECT_EQ(services()["update_feed"], feed);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(kBound), 0) << program.errorText();
  }

  const int runnerPort = portOf(before["runner"].get<std::string>());
  // Takes the runner's port after the program has released it and holds it for the rest of the
  // test, through the whole third run.
  HeldPort taken(runnerPort);
  // Without the port actually held, the program would simply get its old one back and the checks
  // below would be about nothing.
  ASSERT_EQ(taken.port, runnerPort);
  Program program({"--state", state_.string()});
  const Json origins = start(program)["origins"];
  EXPECT_NE(origins["runner"], before["runner"]);
  EXPECT_TRUE(listening(portOf(origins["runner"].get<std::string>())));
  for (const char* name : {"backend", "realtime", "release_list", "downloads", "analytics"})
    EXPECT_EQ(origins[name], before[name]) << name;
  EXPECT_EQ(services()["update_feed"], feed);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(kBound), 0);
  EXPECT_THAT(program.errorText(), ::testing::HasSubstr("runner cannot listen on 127.0.0.1:" + std::to_string(runnerPort)));
}

TEST_F(LocalServicesProgramTest, APortOptionIsHonouredAndAPortInUseOrADamagedFileStopsTheStart) {
  // Claimed for this state directory, the one the program is started on, so the claim does not
  // stand in its own way.
  const int chosen = quietFreePort(state_);
  {
    Program program({"--state", state_.string(), "--port", "backend=" + std::to_string(chosen)});
    Json first = start(program);
    // On a first start the program would choose a port itself, so this number can only come from
    // the option.
    EXPECT_EQ(first["origins"]["backend"], "http://127.0.0.1:" + std::to_string(chosen));
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(kBound), 0) << program.errorText();
  }

  {
    HeldPort taken;
    Program program({"--state", state_.string(), "--port", "analytics=" + std::to_string(taken.port)});
    // The output has to end without an origins line. Unlike a kept port, one asked for by option
    // does not give way to a free one: the start fails and names it.
    EXPECT_FALSE(program.line(kBound));
    auto status = program.wait(kBound);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_THAT(program.errorText(), ::testing::HasSubstr(std::to_string(taken.port)));
  }

  // A damaged store file stops the start, named, and is left as it was.
  const std::string damaged = "{\"format\":1,\"state\":{\"records\":[{\"no\":\"record\"}]";
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before the program starts.
  std::ofstream(state_ / "spaces.json") << damaged;
  {
    Program program({"--state", state_.string()});
    EXPECT_FALSE(program.line(kBound));
    auto status = program.wait(kBound);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_THAT(program.errorText(), ::testing::HasSubstr("spaces.json"));
  }
  // Compared byte for byte, so a start that replaced or completed the file would be noticed.
  EXPECT_EQ(readFile(state_ / "spaces.json"), damaged);

  // Bad arguments are refused before anything starts.
  for (auto arguments : std::vector<std::vector<std::string>>{
           {}, {"--state"}, {"--state", state_.string(), "--port", "nothing=1"}, {"--state", state_.string(), "--port", "backend=x"}}) {
    // No arguments, an option without its value, an unknown service and a port that is no number.
    // Each has to give exactly 2, whereas the failed starts above are asked for any status but 0.
    Program program(arguments);
    EXPECT_EQ(program.wait(kBound), 2) << program.errorText();
  }
}

}  // namespace
}  // namespace vorla::localservices::local_services_program_test
