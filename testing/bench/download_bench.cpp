// 1 GiB from the local download origin onto the same file system: plain libcurl (one GET,
// each piece written with pwrite, one fsync at the end) against the downloader with one and
// with eight parallel range requests. The ratios of bytes per second are the downloader's cost.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/async/scope.hpp"
#include "shared/lumar/downloads/http_download_service.hpp"
#include "testing/download/download_origin.hpp"

namespace {

namespace fs = std::filesystem;
using vorla::localservices::DownloadOrigin;

constexpr std::int64_t kSize = std::int64_t(1) << 30;

struct Fixture {
  Fixture() {
    origin.serve("/model.bin", kSize);
    directory = fs::temp_directory_path() / ("download-bench-" + std::to_string(::getpid()));
    fs::create_directories(directory);
  }
  ~Fixture() { fs::remove_all(directory); }
  std::string target() const { return (directory / "model.bin").string(); }

  DownloadOrigin origin;
  fs::path directory;
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

struct PlainTransfer {
  int fd;
  off_t offset = 0;
  bool failed = false;
};

size_t writePiece(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<PlainTransfer*>(user);
  size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    auto written = ::pwrite(transfer->fd, data + done, total - done, transfer->offset + static_cast<off_t>(done));
    if (written <= 0) {
      transfer->failed = true;
      return 0;
    }
    done += static_cast<size_t>(written);
  }
  transfer->offset += static_cast<off_t>(total);
  return total;
}

void plainLibcurl(benchmark::State& state) {
  auto& shared = fixture();
  const auto url = shared.origin.url("/model.bin");
  for (auto _ : state) {
    int fd = ::open(shared.target().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    PlainTransfer transfer{fd};
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writePiece);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    ::fsync(fd);
    ::close(fd);
    if (result != CURLE_OK || transfer.failed || transfer.offset != kSize) state.SkipWithError("plain transfer failed");
    fs::remove(shared.target());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void downloader(benchmark::State& state) {
  auto& shared = fixture();
  auto client = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{});
  auto service = lumar::createHttpDownloadService(
      client, lumar::DownloadConfiguration(static_cast<std::int32_t>(state.range(0)), 67108864, 1048576, 100));
  const auto url = shared.origin.url("/model.bin");
  for (auto _ : state) {
    auto scope = platform::Scope::create();
    auto run = scope.async([&] { platform::collect(service->download(url, shared.target(), kSize), [](const auto&) {}); });
    try {
      run.await();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
    service->deleteFinal(shared.target());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

BENCHMARK(plainLibcurl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(downloader)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
