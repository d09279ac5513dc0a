// Writes the seed corpus of every fuzz target: the valid inputs the unit tests start from,
// one file each, under <folder>/<target name>/. Fails, writing nothing more, when a target no
// longer accepts one of its seeds.
//
//   write_seeds <folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shared/encryption/fuzz/list_fuzzing.hpp"
#include "shared/encryption/fuzz/seed_inputs.hpp"

namespace {

using vorla::encryption::fuzzing::Bytes;

// Checks each seed just before writing it, so when seed 2 is refused, seed-0 and seed-1 are
// already on disk and seed-2 is never opened. Both kinds of failure name the target and the seed
// index on stderr.
bool write(const std::filesystem::path& root, const std::string& target, const std::vector<Bytes>& seeds,
           const std::function<bool(const Bytes&)>& accepts) {
  const std::filesystem::path folder = root / target;
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    if (!accepts(seeds[i])) {
      std::fprintf(stderr, "%s: seed %zu is no longer accepted\n", target.c_str(), i);
      return false;
    }
    // Binary mode keeps newline bytes unchanged on Windows, and truncation stops a longer seed
    // from an earlier run leaving its tail behind.
    std::ofstream out(folder / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out) {
      std::fprintf(stderr, "%s: cannot write seed %zu\n", target.c_str(), i);
      return false;
    }
  }
  return true;
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when a seed is refused or something throws, and 0
// otherwise.
int main(int argc, char** argv) {
  namespace fuzzing = vorla::encryption::fuzzing;
  namespace lists = vorla::encryption::list_fuzzing;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  bool ok = true;
  try {
    for (fuzzing::Target target : fuzzing::kAllTargets) {
      // Once ok is false the && skips the call, so later targets create no folder.
      ok = ok && write(root, fuzzing::targetName(target), fuzzing::validInputs(target),
                       [&](const Bytes& seed) { return fuzzing::runTarget(target, seed); });
    }
    ok = ok && write(root, "list_version_fuzz", lists::validVersions(), [](const Bytes& seed) { return lists::runVersion(seed); });
    // runChain yields a number, so a chain seed is accepted only when that number is above zero.
    ok = ok && write(root, "list_chain_fuzz", lists::validChains(), [](const Bytes& seed) { return lists::runChain(seed) > 0; });
    ok = ok && write(root, "list_invitation_fuzz", lists::validInvitations(),
                     [](const Bytes& seed) { return lists::runInvitation(seed); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return ok ? 0 : 1;
}
