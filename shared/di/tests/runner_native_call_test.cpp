#include "shared/di/runner_native_call.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"

namespace vorla::di {
namespace {

// The library's three functions, replaced: they record what they were given.
struct FakeLibrary {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> configured;
  std::vector<std::pair<std::string, std::uint64_t>> calls;
  int frees = 0;
  std::optional<std::string> reply = R"({"body":""})";  // none: a null reply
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

}  // namespace
}  // namespace vorla::di
