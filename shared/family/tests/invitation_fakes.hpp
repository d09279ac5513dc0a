/*
 * Keeps invitation records in a map keyed by record id and wraps the libsodium crypto box so a
 * test can look back at what passed through it. Tests put records in or queue exceptions, run the
 * code under test, then check the stored text, the read and write counts or the wiped buffers. A
 * mutex in each class guards the maps, lists and counters while its methods run.
 */
#pragma once
// Fakes of the invitation tests: the records port in memory (with failures the test queues) and
// a crypto box that remembers what it drew and what it was asked to wipe.

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/invitations/invitation_records.hpp"
#include "shared/family/tests/forwarding_crypto_box.hpp"

namespace vorla::family::testing {

class MemoryInvitationRecords final : public IInvitationRecords {
 public:
  struct Stored {
    std::int64_t revision = 0;
    platform::Bytes plaintext;
  };

  std::optional<InvitationRecordBytes> read(const std::string&, const std::string&, const std::string& id) override {
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so a read that throws still shows in the count.
    ++reads;
    if (readFailure) std::rethrow_exception(readFailure);
    auto found = records.find(id);
    if (found == records.end()) return std::nullopt;
    return InvitationRecordBytes{found->second.revision, found->second.plaintext};
  }
  bool writable(const std::string&, const std::string&) override { return isWritable; }
  void write(const std::string&, const std::string&, const std::string& id, std::int64_t expected,
             platform::Bytes plaintext) override {
    std::lock_guard lock(mutex_);
    // Queued failures are thrown first, one per call in queue order, and leave the record, its
    // revision and the write count untouched.
    if (!writeFailures.empty()) {
      std::exception_ptr failure = writeFailures.front();
      writeFailures.pop_front();
      std::rethrow_exception(failure);
    }
    // A new id gets an entry at revision 0, so a first write must expect 0 and leaves the record
    // at revision 1.
    Stored& stored = records[id];
    if (stored.revision != expected) throw std::runtime_error("unexpected revision");
    stored.revision = expected + 1;
    stored.plaintext = std::move(plaintext);
    ++writes;
  }
  // The stored text of a record.
  std::string text(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto& bytes = records.at(id).plaintext;
    return std::string(bytes.begin(), bytes.end());
  }
  void put(const std::string& id, std::int64_t revision, const std::string& text) {
    std::lock_guard lock(mutex_);
    records[id] = Stored{revision, platform::Bytes(text.begin(), text.end())};
  }

  std::mutex mutex_;
  std::map<std::string, Stored> records;
  std::exception_ptr readFailure;
  std::deque<std::exception_ptr> writeFailures;
  bool isWritable = true;
  int reads = 0;
  int writes = 0;
};

// Remembers every 32-byte draw and the contents of every buffer handed to wipe.
class SpyCryptoBox final : public ForwardingCryptoBox {
 public:
  SpyCryptoBox() : ForwardingCryptoBox(std::make_shared<encryption::LibsodiumCryptoBox>()) { initialize(); }
  Bytes randomBytes(std::int32_t count) override {
    Bytes bytes = ForwardingCryptoBox::randomBytes(count);
    std::lock_guard lock(mutex_);
    if (count == 32) drawn.push_back(bytes);
    return bytes;
  }
  void wipe(Bytes& buffer) override {
    {
      // The content is copied before the buffer is passed on for wiping, because afterwards there
      // would be nothing left to compare.
      std::lock_guard lock(mutex_);
      wiped.push_back(buffer);
    }
    ForwardingCryptoBox::wipe(buffer);
  }
  bool wasWiped(const Bytes& content) {
    std::lock_guard lock(mutex_);
    for (const auto& w : wiped) {
      if (w == content) return true;
    }
    return false;
  }

  std::mutex mutex_;
  std::vector<Bytes> drawn;
  std::vector<Bytes> wiped;
};

}  // namespace vorla::family::testing
