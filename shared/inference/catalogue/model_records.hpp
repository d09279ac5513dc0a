#pragma once
// The records that describe where a selectable model comes from and which files make up its
// download package. Pure values: no input or output, no state.
//
// `ModelDownloadManifest`, `ModelSource::Remote` and `ModelSource::Installed` check their
// members when built and when copied with changes (`copy`), and throw
// platform::IllegalArgumentError with the rule's message; every other record takes any values.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/ordered_set.hpp"
#include "platform/core/values.hpp"

namespace vorla::inference {

// The resource roles a package's files play for the model runtime.
inline constexpr std::string_view LANGUAGE_MODEL_ROLE = "language-model";
inline constexpr std::string_view VISION_PROJECTOR_ROLE = "vision-projector";

enum class ModelPlatform { ANDROID, IOS, MACOS };
BOOST_DESCRIBE_ENUM(ModelPlatform, ANDROID, IOS, MACOS)

enum class ModelCapability {
  TEXT,
  IMAGE_INPUT,
  STREAMING,
  SESSION_CONTINUITY,
  PREFIX_PREFILL,
  TOKEN_COUNTING,
  STRUCTURED_TOOL_CALLING,
  THINKING_STREAM,
  METRICS,
  REQUIRED_TOOL_CALLING
};
BOOST_DESCRIBE_ENUM(ModelCapability, TEXT, IMAGE_INPUT, STREAMING, SESSION_CONTINUITY, PREFIX_PREFILL,
                    TOKEN_COUNTING, STRUCTURED_TOOL_CALLING, THINKING_STREAM, METRICS, REQUIRED_TOOL_CALLING)

// Which context-window sizing the request budget applies to a variant.
enum class ModelContextProfile { GEMMA_E2B, GEMMA_E4B, GEMMA_12B, LFM_2_5, SYSTEM, REMOTE };
BOOST_DESCRIBE_ENUM(ModelContextProfile, GEMMA_E2B, GEMMA_E4B, GEMMA_12B, LFM_2_5, SYSTEM, REMOTE)

enum class ModelBrand { GOOGLE, LIQUID_AI, APPLE, DEEPSEEK };
BOOST_DESCRIBE_ENUM(ModelBrand, GOOGLE, LIQUID_AI, APPLE, DEEPSEEK)

struct ModelEligibility {
  platform::OrderedSet<ModelPlatform> platforms;
  // 0 means no minimum.
  std::int64_t minimumPhysicalMemoryBytes = 0;
  // From this size on the size-based step may recommend the variant; 0 means any size.
  std::int64_t recommendAtPhysicalMemoryBytes = 0;
  bool operator==(const ModelEligibility&) const = default;
};
BOOST_DESCRIBE_STRUCT(ModelEligibility, (), (platforms, minimumPhysicalMemoryBytes, recommendAtPhysicalMemoryBytes))

// One file of a download package, identified by its path below the model storage folder.
struct ModelAsset {
  std::string url;
  std::string fileName;
  std::int64_t expectedBytes = 0;
  std::string relativePath;
  // 64 lower-case hex digits, absent when none is pinned.
  std::optional<std::string> sha256;
  bool operator==(const ModelAsset&) const = default;
};
BOOST_DESCRIBE_STRUCT(ModelAsset, (), (url, fileName, expectedBytes, relativePath, sha256))

struct ModelResourceDefinition {
  std::string role;
  std::string relativePath;
  bool operator==(const ModelResourceDefinition&) const = default;
};
BOOST_DESCRIBE_STRUCT(ModelResourceDefinition, (), (role, relativePath))

// A separate model and projector pair that together give image understanding.
struct VisionPackagePaths {
  std::string modelRelativePath;
  std::string projectorRelativePath;
  bool operator==(const VisionPackagePaths&) const = default;
};
BOOST_DESCRIBE_STRUCT(VisionPackagePaths, (), (modelRelativePath, projectorRelativePath))

// The earlier package from which a newer one is reached by adding files.
struct ModelPackageUpgrade {
  std::int32_t packageVersion = 0;
  platform::OrderedSet<std::string> retainedAssetPaths;
  bool operator==(const ModelPackageUpgrade&) const = default;
};
BOOST_DESCRIBE_STRUCT(ModelPackageUpgrade, (), (packageVersion, retainedAssetPaths))

// The pinned file set of a downloadable variant.
class ModelDownloadManifest {
 public:
  struct Members {
    std::string repositoryRevision;
    std::string displayFileName;
    std::vector<ModelAsset> assets;
    std::int64_t estimatedRuntimeCacheBytes = 0;
    std::int32_t packageVersion = 1;
    std::optional<ModelPackageUpgrade> upgradeFrom;
    platform::OrderedSet<std::string> retiredAssetPaths;
    bool operator==(const Members&) const = default;
  };

  // Checks in this order, the first violation wins: "Runtime cache estimate cannot be
  // negative.", "Package versions must be positive.", "Current assets cannot be retired.",
  // "An upgrade must come from an earlier package version.", "An additive upgrade must
  // declare existing assets in the new package."
  explicit ModelDownloadManifest(Members members);
  ModelDownloadManifest(std::string repositoryRevision, std::string displayFileName, std::vector<ModelAsset> assets,
                        std::int64_t estimatedRuntimeCacheBytes, std::int32_t packageVersion,
                        std::optional<ModelPackageUpgrade> upgradeFrom,
                        platform::OrderedSet<std::string> retiredAssetPaths);

  // A copy with the members `change` edits, checked like a new manifest.
  template <class Change>
  ModelDownloadManifest copy(Change&& change) const {
    Members changed = members_;
    std::forward<Change>(change)(changed);
    return ModelDownloadManifest(std::move(changed));
  }

  const Members& members() const noexcept { return members_; }
  const std::string& repositoryRevision() const noexcept { return members_.repositoryRevision; }
  const std::string& displayFileName() const noexcept { return members_.displayFileName; }
  const std::vector<ModelAsset>& assets() const noexcept { return members_.assets; }
  std::int64_t estimatedRuntimeCacheBytes() const noexcept { return members_.estimatedRuntimeCacheBytes; }
  std::int32_t packageVersion() const noexcept { return members_.packageVersion; }
  const std::optional<ModelPackageUpgrade>& upgradeFrom() const noexcept { return members_.upgradeFrom; }
  const platform::OrderedSet<std::string>& retiredAssetPaths() const noexcept { return members_.retiredAssetPaths; }

  // The sum of the assets' sizes (0 for none).
  std::int64_t totalBytes() const noexcept;

  bool operator==(const ModelDownloadManifest&) const = default;
  std::string toText() const;

 private:
  Members members_;
};

// Where a variant's model comes from: built into the system, hosted, or installed from files.
class ModelSource {
 public:
  // A model built into the operating system; needs no download.
  struct System {
    bool operator==(const System&) const = default;
    std::string toText() const { return "System"; }
  };

  // A model hosted by a provider and reached over the network.
  class Remote {
   public:
    struct Members {
      std::string modelId;
      std::int32_t contextTokens = 0;
      std::string providerLabel;
      bool operator==(const Members&) const = default;
    };
    // "Failed requirement." unless `modelId` is not blank and `contextTokens` is above 0.
    explicit Remote(Members members);
    Remote(std::string modelId, std::int32_t contextTokens, std::string providerLabel);

    template <class Change>
    Remote copy(Change&& change) const {
      Members changed = members_;
      std::forward<Change>(change)(changed);
      return Remote(std::move(changed));
    }

    const Members& members() const noexcept { return members_; }
    const std::string& modelId() const noexcept { return members_.modelId; }
    std::int32_t contextTokens() const noexcept { return members_.contextTokens; }
    const std::string& providerLabel() const noexcept { return members_.providerLabel; }
    bool operator==(const Remote&) const = default;
    std::string toText() const;

   private:
    Members members_;
  };

  // A model run on the device from downloaded files.
  class Installed {
   public:
    struct Members {
      std::vector<ModelResourceDefinition> resources;
      std::optional<ModelDownloadManifest> downloadManifest;
      // Serves image input for a language model without a projector of its own.
      std::optional<VisionPackagePaths> visionCompanion;
      bool operator==(const Members&) const = default;
    };
    // "An installed model source must declare at least one resource." for no resources.
    explicit Installed(Members members);
    Installed(std::vector<ModelResourceDefinition> resources, std::optional<ModelDownloadManifest> downloadManifest,
              std::optional<VisionPackagePaths> visionCompanion);
    // Copied, never moved from, so no source is ever left without members.
    Installed(const Installed&) = default;
    Installed& operator=(const Installed&) = default;

    template <class Change>
    Installed copy(Change&& change) const {
      Members changed = *members_;
      std::forward<Change>(change)(changed);
      return Installed(std::move(changed));
    }

    const Members& members() const noexcept { return *members_; }
    const std::vector<ModelResourceDefinition>& resources() const noexcept { return members_->resources; }
    const std::optional<ModelDownloadManifest>& downloadManifest() const noexcept { return members_->downloadManifest; }
    const std::optional<VisionPackagePaths>& visionCompanion() const noexcept { return members_->visionCompanion; }
    bool operator==(const Installed& other) const { return members_ == other.members_ || *members_ == *other.members_; }
    std::string toText() const;

   private:
    // Never changed once made, so copies of a source (and of the variants holding it) share it.
    std::shared_ptr<const Members> members_;
  };

  using Value = std::variant<System, Remote, Installed>;

  ModelSource(System value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  ModelSource(Remote value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  ModelSource(Installed value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)

  const Value& value() const noexcept { return value_; }
  bool isSystem() const noexcept { return std::holds_alternative<System>(value_); }
  // The member when the source is of that kind, else null.
  const Remote* remote() const noexcept { return std::get_if<Remote>(&value_); }
  const Installed* installed() const noexcept { return std::get_if<Installed>(&value_); }

  bool operator==(const ModelSource&) const = default;
  std::string toText() const { return platform::toText(value_); }

 private:
  Value value_;
};

BOOST_DESCRIBE_STRUCT(ModelDownloadManifest::Members, (),
                      (repositoryRevision, displayFileName, assets, estimatedRuntimeCacheBytes, packageVersion,
                       upgradeFrom, retiredAssetPaths))
BOOST_DESCRIBE_STRUCT(ModelSource::Remote::Members, (), (modelId, contextTokens, providerLabel))
BOOST_DESCRIBE_STRUCT(ModelSource::Installed::Members, (),
                      (resources, downloadManifest, visionCompanion))

}  // namespace vorla::inference
