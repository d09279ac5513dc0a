// Reading one 20 MiB attachment blob through the blob store (size check, bounded file read,
// unpack, id and size checks) against reading the file and opening the secret box directly.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "shared/desktop/store_platform.hpp"
#include "shared/encryption/content_cipher.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/persistence/store/attachment_blob_store.hpp"

namespace {

namespace fs = std::filesystem;
using platform::Bytes;

// The raw benchmark builds the same 32 bytes of value 3 as its own key, so a change to this key
// has to be made there too.
class FixedKey final : public vorla::encryption::IVaultKeyService {
 public:
  Bytes contentKey() override { return Bytes(32, 3); }
  vorla::encryption::ProvisionResult ensureProvisioned() override {
    return vorla::encryption::ProvisionResult::AlreadyProvisioned;
  }
};

struct Setup {
  // Everything costly happens here, outside the timed loops: the temporary folder, the random
  // content and the one save that both benchmarks read back.
  Setup() {
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
    // string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "vorla-blob-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    auto crypto = std::make_shared<vorla::encryption::LibsodiumCryptoBox>();
    auto cipher = std::make_shared<vorla::encryption::ContentCipher>(std::make_shared<FixedKey>(), crypto);
    auto files = vorla::desktop::createAttachmentBlobFiles(root, "bench");
    store = std::make_unique<vorla::persistence::AttachmentBlobStore>(cipher, files);
    Bytes content(20 * 1024 * 1024);
    randombytes_buf(content.data(), content.size());
    reference.emplace(store->save(content, "application/octet-stream", static_cast<std::int32_t>(content.size())));
    // Rebuilds the blob's file name from its id, so that the raw benchmark opens the very file
    // that the store has written.
    path = files->directory() / (reference->id() + ".bin");
  }
  ~Setup() { fs::remove_all(root); }

  fs::path root;
  fs::path path;
  std::unique_ptr<vorla::persistence::AttachmentBlobStore> store;
  std::optional<vorla::model::AttachmentBlobReference> reference;
};

Setup& setup() {
  // Built on the first call and shared by both benchmarks; its destructor removes the folder when
  // the process exits normally.
  static Setup instance;
  return instance;
}

void BM_BlobStoreRead(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto bytes = s.store->read(*s.reference);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BlobStoreRead)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_FileReadAndSecretboxOpen(benchmark::State& state) {
  auto& s = setup();
  const Bytes key(32, 3);
  for (auto _ : state) {
    std::ifstream in(s.path, std::ios::binary);
    Bytes blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The offsets used here take the blob as one leading byte, a 24-byte nonce, then a 16-byte tag
    // with the ciphertext. The plain text is therefore 41 bytes shorter: 20,971,561 bytes on disk
    // give 20,971,520.
    Bytes plain(blob.size() - 1 - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES);
    int rc = crypto_secretbox_open_easy(plain.data(), blob.data() + 1 + crypto_secretbox_NONCEBYTES,
                                        blob.size() - 1 - crypto_secretbox_NONCEBYTES, blob.data() + 1, key.data());
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_FileReadAndSecretboxOpen)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
