/*
 * Builds the metadata store over an AppleDownloadSink that the store alone owns.
 */
#include "shared/lumar/downloads/download_metadata_store.hpp"

namespace lumar {

std::shared_ptr<IDownloadMetadataStore> createDownloadMetadataStore() {
  return std::make_shared<DownloadMetadataStore>(std::make_unique<AppleDownloadSink>());
}

}  // namespace lumar
