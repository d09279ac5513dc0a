/*
 * Answers questions about a variant from its source and puts variants in display order. Size,
 * revision and asset lookups all depend on an installed source that carries a manifest, and fall
 * back to zero or an empty result for other sources. The ordering works on pointers, and the
 * copying form is built on top of it.
 */
#include "shared/inference/catalogue/model_variant.hpp"

#include <algorithm>

namespace vorla::inference {
namespace {

// The pointer refers into the source's own members, so it must not outlive them.
const ModelDownloadManifest* manifestOf(const ModelSource& source) {
  const auto* installed = source.installed();
  if (installed == nullptr || !installed->downloadManifest()) return nullptr;
  return &*installed->downloadManifest();
}

int brandRank(const std::optional<ModelBrand>& brand) {
  // No brand ranks last, as does a value outside the enumeration, which falls through the switch.
  if (!brand) return 4;
  switch (*brand) {
    case ModelBrand::LIQUID_AI:
      return 0;
    case ModelBrand::APPLE:
      return 1;
    case ModelBrand::GOOGLE:
      return 2;
    case ModelBrand::DEEPSEEK:
      return 3;
  }
  return 4;
}

}  // namespace

std::size_t ModelVariant::hashCode() const noexcept {
  const std::hash<std::string> text;
  return (text(id) * 31 + text(displayName)) * 31 + text(providerId);
}

const std::vector<ModelAsset>& ModelVariant::assets() const {
  // Static, so the returned reference stays valid after the call when there is no manifest.
  static const std::vector<ModelAsset> none;
  const auto* manifest = manifestOf(source);
  return manifest == nullptr ? none : manifest->assets();
}

std::int64_t ModelVariant::totalBytes() const {
  const auto* manifest = manifestOf(source);
  return manifest == nullptr ? 0 : manifest->totalBytes();
}

std::optional<std::string> ModelVariant::repositoryRevision() const {
  const auto* manifest = manifestOf(source);
  if (manifest == nullptr) return std::nullopt;
  return manifest->repositoryRevision();
}

std::optional<ModelAsset> ModelVariant::assetForRole(std::string_view role) const {
  const auto* installed = source.installed();
  if (installed == nullptr) return std::nullopt;
  const auto& resources = installed->resources();
  auto resource = std::find_if(resources.begin(), resources.end(),
                               [&](const ModelResourceDefinition& r) { return r.role == role; });
  // Only the first resource with the role counts: if its path matches no asset, a later resource
  // of the same role is not tried.
  if (resource == resources.end() || !installed->downloadManifest()) return std::nullopt;
  for (const auto& asset : installed->downloadManifest()->assets()) {
    if (asset.relativePath == resource->relativePath) return asset;
  }
  return std::nullopt;
}

bool ModelVariant::isVisibleInPicker(bool isInstalled, bool isSelected, bool isDownloading) const {
  if (!brand) return true;
  if (isInstalled || isSelected || isDownloading) return true;
  return *brand != ModelBrand::GOOGLE;
}

model::ThinkingStreamFormat ModelVariant::thinkingFormat(bool enabled) const {
  // Groups as (alwaysReasons || enabled) ? reasoningFormat : NONE.
  return alwaysReasons || enabled ? reasoningFormat : model::ThinkingStreamFormat::NONE;
}

std::vector<const ModelVariant*> displayOrder(const std::vector<ModelVariant>& variants) {
  std::vector<const ModelVariant*> sorted;
  sorted.reserve(variants.size());
  for (const auto& variant : variants) sorted.push_back(&variant);
  // Apple at 0 bytes precedes Google at 5000, since size matters only within a rank. Variants
  // equal in both keep their input order. The comparison must stay strict, because >= would break
  // the ordering that the sort requires.
  std::stable_sort(sorted.begin(), sorted.end(), [](const ModelVariant* a, const ModelVariant* b) {
    int rankA = brandRank(a->brand);
    int rankB = brandRank(b->brand);
    if (rankA != rankB) return rankA < rankB;
    return a->totalBytes() > b->totalBytes();
  });
  return sorted;
}

std::vector<ModelVariant> sortedForDisplay(const std::vector<ModelVariant>& variants) {
  std::vector<ModelVariant> sorted;
  sorted.reserve(variants.size());
  // Sorting pointers first means each variant is copied once, straight into its final place.
  for (const ModelVariant* variant : displayOrder(variants)) sorted.push_back(*variant);
  return sorted;
}

}  // namespace vorla::inference
