#include "shared/di/runner_native_call.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"

namespace vorla::di::runner_native_call_test {
namespace {

// The library's three functions, replaced: they record what they were given.
struct FakeLibrary {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> configured;
  std::vector<std::pair<std::string, std::uint64_t>> calls;
  int frees = 0;
  std::optional<std::string> reply = R"({"body":""})";  // none: a null reply
  std::vector<std::string> gatewaySettings;
  std::optional<std::string> settingsReply = "{}";  // none: a null reply
  bool hold = false;  // calls wait until released
};
FakeLibrary* library = nullptr;

void fakeConfigure(const char* directory) {
  std::lock_guard lock(library->mutex);
  library->configured.emplace_back(directory);
}
char* fakeCall(const char* request, std::uint64_t length) {
  std::unique_lock lock(library->mutex);
  library->calls.emplace_back(std::string(request, length), length);
  library->changed.notify_all();
  library->changed.wait(lock, [] { return !library->hold; });
  if (!library->reply) return nullptr;
  char* out = static_cast<char*>(std::malloc(library->reply->size() + 1));
  std::memcpy(out, library->reply->c_str(), library->reply->size() + 1);
  return out;
}
char* fakeConfigureGateway(const char* settings, std::uint64_t length) {
  std::lock_guard lock(library->mutex);
  library->gatewaySettings.emplace_back(settings, length);
  if (!library->settingsReply) return nullptr;
  return strdup(library->settingsReply->c_str());
}
void fakeFree(char* reply) {
  std::lock_guard lock(library->mutex);
  ++library->frees;
  library->changed.notify_all();
  std::free(reply);
}

class RunnerNativeCallTest : public ::testing::Test {
 protected:
  RunnerNativeCallTest() { library = &fake; }
  ~RunnerNativeCallTest() override { library = nullptr; }

  std::shared_ptr<RunnerNativeCaller> caller(std::optional<std::filesystem::path> data = "/data") {
    return std::make_shared<RunnerNativeCaller>(RunnerLibraryFunctions{fakeConfigure, fakeCall, fakeFree},
                                                [data] { return data; });
  }

  FakeLibrary fake;
};

TEST_F(RunnerNativeCallTest, ConfiguresOnceThenPassesBytesAndLengths) {
  auto call = runnerNativeCall(caller());
  auto scope = platform::Scope::create();
  auto a = scope.async([&] { return call("\u00e9\u00e9"); });
  auto b = scope.async([&] { return call(""); });
  EXPECT_EQ(a.await(), R"({"body":""})");
  EXPECT_EQ(b.await(), R"({"body":""})");
  EXPECT_EQ(fake.configured, std::vector<std::string>{"/data/VorlaRunnerClient"});
  std::set<std::uint64_t> lengths;
  for (const auto& [text, length] : fake.calls) lengths.insert(length);
  EXPECT_EQ(lengths, (std::set<std::uint64_t>{0, 4}));
  EXPECT_EQ(fake.frees, 2);
}

TEST_F(RunnerNativeCallTest, NullAndMalformedReplies) {
  auto call = runnerNativeCall(caller(std::nullopt));
  fake.reply.reset();
  EXPECT_EQ(call("{}"), R"({"error":"untrusted"})");
  EXPECT_EQ(fake.frees, 0);
  fake.reply = "a\xFF" "b";
  EXPECT_EQ(call("{}"), "a\uFFFD" "b");
  EXPECT_EQ(fake.frees, 1);
  EXPECT_TRUE(fake.configured.empty());  // no data folder: left unconfigured, calls proceed
}

TEST_F(RunnerNativeCallTest, ACancelledCallerLeavesAtOnceAndTheLateReplyIsFreed) {
  auto call = runnerNativeCall(caller());
  fake.hold = true;
  auto scope = platform::Scope::create();
  std::exception_ptr seen;
  auto job = scope.launch([&] {
    try {
      call("{}");
    } catch (...) {
      seen = std::current_exception();
      throw;
    }
  });
  {
    std::unique_lock lock(fake.mutex);
    fake.changed.wait(lock, [&] { return !fake.calls.empty(); });
  }
  job->cancel("caller left");
  job->joinNonCancellable();  // returns while the library call is still held
  EXPECT_TRUE(platform::isCancellation(seen));
  {
    std::unique_lock lock(fake.mutex);
    EXPECT_EQ(fake.frees, 0);
    fake.hold = false;
    fake.changed.notify_all();
    fake.changed.wait(lock, [&] { return fake.frees == 1; });
  }
}

const RunnerGatewaySettings kGatewaySettings{.runnerOrigin = "https://127.0.0.1:8443",
                                             .listOrigin = "https://127.0.0.1:8444",
                                             .listAnchor = "anchor",
                                             .evidenceAuthorityKey = "authority",
                                             .listCaPem = "-----BEGIN CERTIFICATE-----\n"};

TEST_F(RunnerNativeCallTest, GatewaySettingsGoToTheLibraryAsOneObject) {
  const RunnerLibraryFunctions functions{fakeConfigure, fakeCall, fakeFree, fakeConfigureGateway};
  configureRunnerGateway(functions, kGatewaySettings);
  ASSERT_EQ(fake.gatewaySettings.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(fake.gatewaySettings[0]),
            nlohmann::json({{"runner_origin", "https://127.0.0.1:8443"},
                            {"list_origin", "https://127.0.0.1:8444"},
                            {"list_anchor", "anchor"},
                            {"evidence_authority_key", "authority"},
                            {"list_ca_pem", "-----BEGIN CERTIFICATE-----\n"}}));
  EXPECT_EQ(fake.frees, 1);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(RunnerNativeCallTest, RefusedGatewaySettingsThrowTheLibraryMessage) {
  const RunnerLibraryFunctions functions{fakeConfigure, fakeCall, fakeFree, fakeConfigureGateway};
  struct Case {
    std::optional<std::string> reply;
    bool wrongSetting;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"error":"settings","message":"list_anchor: must be the standard base64 of a 32-byte public key"})", true,
            "Runner gateway settings: list_anchor: must be the standard base64 of a 32-byte public key"},
           {R"({"error":"refused","message":"the runner gateway's settings were already given"})", false,
            "Runner gateway settings: the runner gateway's settings were already given"},
           {R"({"error":"unavailable","message":"not here"})", false, "Runner gateway settings: not here"},
           {R"({"error":"untrusted"})", false,
            "Runner gateway settings: the runner library did not take the gateway settings (untrusted)"},
           {"not json", false, "Runner gateway settings: the runner library did not take the gateway settings"},
           {std::nullopt, false, "Runner gateway settings: the runner library did not take the gateway settings"},
       }) {
    fake.settingsReply = c.reply;
    fake.frees = 0;
    try {
      configureRunnerGateway(functions, kGatewaySettings);
      ADD_FAILURE() << "taken: " << c.reply.value_or("NULL");
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_TRUE(c.wrongSetting) << c.reply.value_or("NULL");
      EXPECT_EQ(std::string(e.what()), c.message);
    } catch (const platform::IllegalStateError& e) {
      EXPECT_FALSE(c.wrongSetting) << c.reply.value_or("NULL");
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(fake.frees, c.reply ? 1 : 0);
  }
  // A table without the settings call: nothing to give them to.
  EXPECT_THROW(configureRunnerGateway(RunnerLibraryFunctions{fakeConfigure, fakeCall, fakeFree}, kGatewaySettings),
               platform::IllegalStateError);
}

}  // namespace
}  // namespace vorla::di::runner_native_call_test
