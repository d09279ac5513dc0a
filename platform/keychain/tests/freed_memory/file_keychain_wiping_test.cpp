// The file keychain reads and writes its whole file on every call, so every call handles every
// item's secret. No block it hands back to the allocator may still hold one: each call runs on a
// file of three items under a probe watching for their data, raw and as the file's base64.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/bytes/tests/freed_memory/freed_memory_probe.hpp"
#include "platform/keychain/file_keychain.hpp"

namespace platform::file_keychain_wiping_test {
namespace {

using freed_memory::FreedMemoryProbe;
using freed_memory::textBytes;

// Keeps the optimiser from dropping a value the test holds on purpose.
void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// Distinct bytes no other buffer holds by chance.
Bytes marker(std::uint8_t start) {
  Bytes out(40);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(start + 41 * i + (i * i) % 13);
  return out;
}

class FileKeychainWipingTest : public ::testing::Test {
 protected:
  FileKeychainWipingTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "keychain-wipe-XXXXXX").string();
    directory_ = ::mkdtemp(pattern.data());
    for (std::uint8_t i = 0; i < 3; ++i) data_.push_back(marker(static_cast<std::uint8_t>(17 + 60 * i)));
    for (const Bytes& data : data_) {
      secrets_.push_back(data);
      secrets_.push_back(textBytes(toBase64(data)));
    }
    FileKeychain keychain(directory_);
    for (std::size_t i = 0; i < data_.size(); ++i) {
      EXPECT_EQ(keychain.add({"svc", "item" + std::to_string(i), data_[i], "AfterFirstUnlock"}), kKeychainSuccess);
    }
  }
  ~FileKeychainWipingTest() override { std::filesystem::remove_all(directory_); }

  // Runs `call` on a fresh keychain over the file under a probe for the three items' data.
  void expectNothingLeft(const std::string& name, const std::function<void(FileKeychain&)>& call) {
    FileKeychain keychain(directory_);
    FreedMemoryProbe probe(secrets_);
    call(keychain);
    probe.stop();
    EXPECT_GT(probe.blocksSeen(), 0u) << name;
    EXPECT_EQ(probe.leaks(), 0u) << name << ": " << probe.firstLeak();
  }

  std::filesystem::path directory_;
  std::vector<Bytes> data_;
  std::vector<Bytes> secrets_;
};

TEST_F(FileKeychainWipingTest, NoCallLeavesAnItemInFreedMemory) {
  const Bytes fresh = marker(230);
  expectNothingLeft("add", [&](FileKeychain& keychain) {
    EXPECT_EQ(keychain.add({"svc", "new", fresh, "AfterFirstUnlock"}), kKeychainSuccess);
  });
  // The caller's own copy of the item it asked for is the caller's to keep.
  std::optional<Bytes> out;
  expectNothingLeft("copyOne", [&](FileKeychain& keychain) {
    EXPECT_EQ(keychain.copyOne({"svc", std::string("item1")}, out), kKeychainSuccess);
    keep(out->data());
  });
  EXPECT_EQ(out, data_[1]);
  expectNothingLeft("count", [&](FileKeychain& keychain) {
    std::optional<std::size_t> n;
    EXPECT_EQ(keychain.count({"svc", std::nullopt}, n), kKeychainSuccess);
    EXPECT_EQ(n, 4u);
  });
  expectNothingLeft("update", [&](FileKeychain& keychain) {
    EXPECT_EQ(keychain.update({"svc", std::string("item2")}, fresh), kKeychainSuccess);
  });
  expectNothingLeft("remove", [&](FileKeychain& keychain) {
    EXPECT_EQ(keychain.remove({"svc", std::string("item0")}), kKeychainSuccess);
  });
  wipe(*out);
}

TEST_F(FileKeychainWipingTest, ADamagedFileLeavesNothingEither) {
  // A file cut short fails to decode; what was read of it is wiped all the same.
  const auto file = directory_ / "keychain.json";
  const auto size = std::filesystem::file_size(file);
  std::filesystem::resize_file(file, size - 5);
  expectNothingLeft("copyOne of a damaged file", [&](FileKeychain& keychain) {
    std::optional<Bytes> out;
    EXPECT_EQ(keychain.copyOne({"svc", std::string("item1")}, out), kKeychainDecodeError);
  });
}

}  // namespace
}  // namespace platform::file_keychain_wiping_test
