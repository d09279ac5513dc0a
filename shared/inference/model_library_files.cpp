// Install receipts, the file predicates, removal of a variant's files and the byte counts.

#include <algorithm>
#include <limits>

#include "platform/core/errors.hpp"
#include "shared/inference/model_library.hpp"

namespace vorla::inference {

namespace {

// Strips every trailing slash, so "/m//" and "/m" lead to the same receipt path. The result is a
// view into the caller's characters and must not outlive them.
std::string_view withoutTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// Empty fields are kept: "a||b" gives three fields and an empty text gives one empty field. The
// fields are views into the text, so decodeReceipt copies the revision before it returns.
std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    auto bar = text.find('|', start);
    if (bar == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

// A signed 32-bit decimal: an optional '+' or '-', then at least one digit; nothing else.
std::optional<std::int32_t> parseInt32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked at each digit, so a long run of digits cannot overflow the 64-bit value. The bound
    // is one above the 32-bit maximum because 2147483648 is still valid after a minus; without the
    // minus, the range check below refuses it.
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The whole text is [0-9a-f]{40}.
bool isRevision(std::string_view text) {
  return text.size() == 40 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// Null stands for two cases: the source is not an installed one, or it is installed but has no
// manifest. Otherwise the pointer refers to the manifest held by the source, so it must not
// outlive it.
const ModelDownloadManifest* downloadManifestOf(const ModelVariant& variant) {
  const auto* installed = variant.source.installed();
  if (installed == nullptr || !installed->downloadManifest()) return nullptr;
  return &*installed->downloadManifest();
}

// These words are stored in receipts and compared again by decodeReceipt. Changing one makes
// receipts already written unreadable, and validation then removes the model's files.
std::string_view receiptText(ModelInstallState state) {
  return state == ModelInstallState::INSTALLING ? "installing" : "complete";
}

std::string ModelLibrary::joinPath(std::string_view base, std::string_view relative) {
  return services::joinModelPath(base, relative);
}

// For the folder "/m/" and the id "x" this gives "/m/.model-receipts/x", so variants that share an
// id share a receipt.
std::string ModelLibrary::receiptPath(std::string_view dir, const ModelVariant& variant) {
  std::string path(withoutTrailingSlashes(dir));
  path += "/.model-receipts/";
  path += variant.id;
  return path;
}

// The leading tag is the receipt's format, not the package version. Version 1 complete becomes
// "v1|complete|<revision>"; version 3 becomes "v2|complete|<revision>|3".
std::string ModelLibrary::encodeReceipt(const ModelInstallReceipt& receipt) {
  std::string text = receipt.packageVersion == 1 ? "v1|" : "v2|";
  text += receiptText(receipt.state);
  text += '|';
  text += receipt.repositoryRevision;
  if (receipt.packageVersion != 1) {
    text += '|';
    text += std::to_string(receipt.packageVersion);
  }
  return text;
}

// Absent and malformed texts both give nullopt. A caller that must tell them apart has to keep the
// raw text, as validateInstalledPackage does.
std::optional<ModelInstallReceipt> ModelLibrary::decodeReceipt(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto fields = splitFields(*text);
  std::int32_t version = 0;
  if (fields.size() == 3 && fields[0] == "v1") {
    version = 1;
  } else if (fields.size() == 4 && fields[0] == "v2") {
    auto parsed = parseInt32(fields[3]);
    // Version 1 is accepted only in the three-field form, so "v2|complete|<revision>|1" is
    // refused.
    if (!parsed || *parsed < 2) return std::nullopt;
    version = *parsed;
  } else {
    return std::nullopt;
  }
  std::optional<ModelInstallState> state;
  // Matching through receiptText keeps the words read here equal to the words encodeReceipt
  // writes.
  for (auto candidate : {ModelInstallState::INSTALLING, ModelInstallState::COMPLETE}) {
    if (fields[1] == receiptText(candidate)) {
      state = candidate;
      break;
    }
  }
  if (!state || !isRevision(fields[2])) return std::nullopt;
  return ModelInstallReceipt{std::string(fields[2]), *state, version};
}

std::optional<ModelInstallReceipt> ModelLibrary::readReceipt(const std::string& dir, const ModelVariant& variant) {
  return decodeReceipt(downloadService().readMetadata(receiptPath(dir, variant)));
}

void ModelLibrary::writeReceipt(const std::string& dir, const ModelVariant& variant,
                                const services::ModelPackage& package, ModelInstallState state) {
  downloadService().writeMetadata(receiptPath(dir, variant),
                                  encodeReceipt(ModelInstallReceipt{package.repositoryRevision, state,
                                                                    package.packageVersion}));
}

// An asset counts as installed when its file exists with exactly the expected size; the contents
// are not read here.
bool ModelLibrary::assetInstalled(const std::string& dir, const ModelAsset& asset) {
  auto path = joinPath(dir, asset.relativePath);
  return fileExists_(path) && downloadService().fileSize(path) == asset.expectedBytes;
}

// A package without assets matches, since there is nothing to contradict it.
bool ModelLibrary::inventoryMatches(const std::string& dir, const services::ModelPackage& package) {
  return std::all_of(package.assets.begin(), package.assets.end(),
                     [&](const ModelAsset& asset) { return assetInstalled(dir, asset); });
}

// False when there is no upgrade or nothing is retained, so an empty list never counts as a usable
// base. Each retained path must also be an asset of the new package, and is judged by the size
// given there.
bool ModelLibrary::retainedAssetsInstalled(const std::string& dir, const services::ModelPackage& package) {
  if (!package.upgradeFrom || package.upgradeFrom->retainedAssetPaths.empty()) return false;
  for (const auto& retained : package.upgradeFrom->retainedAssetPaths) {
    auto asset = std::find_if(package.assets.begin(), package.assets.end(),
                              [&](const ModelAsset& candidate) { return candidate.relativePath == retained; });
    if (asset == package.assets.end() || !assetInstalled(dir, *asset)) return false;
  }
  return true;
}

void ModelLibrary::deleteInstalledFiles(const std::string& dir, const ModelVariant& variant,
                                        const services::ModelPackage& package) {
  auto& service = downloadService();
  for (const auto& asset : package.assets) {
    auto path = joinPath(dir, asset.relativePath);
    service.discardPartial(path);
    service.deleteFinal(path);
  }
  // The receipt goes last: if removing a file throws, the receipt is still there to account for
  // what remains.
  service.deleteMetadata(receiptPath(dir, variant));
}

// Throws both when the variant has no manifest and when the resolver finds no package for it.
services::ModelPackage ModelLibrary::requireDownloadPackage(const ModelVariant& variant) {
  if (downloadManifestOf(variant) != nullptr) {
    if (auto package = resolveModelPackage_(variant)) return std::move(*package);
  }
  throw platform::IllegalStateError(variant.displayName + " does not have a download manifest.");
}

// Gives 0 without a storage folder, manifest or package. With assets of 100 and 50 bytes, the
// first installed and 20 bytes of the second in a partial, the result is 120.
std::int64_t ModelLibrary::downloadedBytes(const ModelVariant& variant) {
  auto dir = resolveStorageDirectory_();
  if (!dir || downloadManifestOf(variant) == nullptr) return 0;
  auto package = resolveModelPackage_(variant);
  if (!package) return 0;
  std::int64_t total = 0;
  for (const auto& asset : package->assets) {
    if (assetInstalled(*dir, asset)) {
      total += asset.expectedBytes;
    } else {
      total += downloadService().partialBytes(asset.url, joinPath(*dir, asset.relativePath), asset.expectedBytes)
                   .value_or(0);
    }
  }
  return total;
}

std::int64_t ModelLibrary::remainingBytes(const std::string& dir, const services::ModelPackage& package) {
  std::int64_t total = 0;
  for (const auto& asset : package.assets) {
    if (assetInstalled(dir, asset)) continue;
    auto partial = downloadService()
                       .reconcilePartialBytes(asset.url, joinPath(dir, asset.relativePath), asset.expectedBytes)
                       .value_or(0);
    // Clamped for each asset, so a partial longer than expected counts as nothing left and does
    // not reduce what the others need. Assets of 100 and 50 bytes, with the first installed and 20
    // bytes of the second present, leave 30.
    total += std::max<std::int64_t>(0, asset.expectedBytes - partial);
  }
  return total;
}

}  // namespace vorla::inference
