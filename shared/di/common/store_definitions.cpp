// Telemetry, the crypto box, the local stores and what reads them: attachments, the local chat
// service and its search index, the app settings and location, document text and downloads.
#include "platform/settings/settings_store.hpp"
#include "shared/chat/localchat/room_chat_service.hpp"
#include "shared/chat/search/chat_search_index.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/desktop/document_text_extractor.hpp"
#include "shared/desktop/extraction/document_extraction.hpp"
#include "shared/desktop/location_service.hpp"
#include "shared/desktop/model_download_service.hpp"
#include "shared/desktop/pdf_ocr/document_recognition_service.hpp"
#include "shared/desktop/stored_attachment_service.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/lumar/downloads/download_metadata_store.hpp"
#include "shared/lumar/downloads/download_service.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_service.hpp"
#include "shared/persistence/store/retired_local_data_cleanup.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/persistence/store/store_platform.hpp"
#include "shared/services/telemetry/vorla_telemetry.hpp"
#include "shared/services/vorla_settings_service.hpp"
#include "shared/space/conversation_cache.hpp"

namespace vorla::di::common {

using platform::Container;

void registerTelemetry(platform::Module& m) {
  // The Vorla telemetry: its scope runs on the default pool, not on the main thread. The calls to
  // the analytics facade may block, and on the main thread they would stall the window.
  m.single<services::VorlaTelemetry>([](Container& c) {
    return std::make_shared<services::VorlaTelemetry>(c.get<lumar::PostHogService>(), graphScope(c));
  });
  // The analytics service and the error reporting service: they replace the foundation's no-op services.
  m.single<lumar::IAnalyticsService>([](Container& c) -> std::shared_ptr<lumar::IAnalyticsService> {
    return c.get<services::VorlaTelemetry>();
  });
  m.single<lumar::IErrorReportingService>([](Container& c) -> std::shared_ptr<lumar::IErrorReportingService> {
    return c.get<services::VorlaTelemetry>();
  });
}

void registerCryptoAndAttachments(platform::Module& m) {
  // The crypto box.
  m.single<encryption::ICryptoBox>([](Container&) { return std::make_shared<encryption::LibsodiumCryptoBox>(); });
  // The stored attachment service.
  m.single<desktop::IStoredAttachmentService>([](Container& c) {
    return std::make_shared<desktop::StoredAttachmentService>(c.get<persistence::IStoreManager>());
  });
}

void registerStores(platform::Module& m) {
  // The store manager.
  m.single<persistence::IStoreManager>(
      [](Container& c) {
        auto platform = c.get<persistence::IStorePlatform>();
        auto localVault = localVaultStorage(c);
        auto crypto = c.get<encryption::ICryptoBox>();
        auto errors = c.get<lumar::IErrorReportingService>();
        return std::make_shared<persistence::StoreManager>(std::move(platform), std::move(localVault),
                                                           std::move(crypto), std::move(errors));
      },
      {}, true);
  // The retired local data cleanup: started as it is built.
  m.single<persistence::RetiredLocalDataCleanup>(
      [](Container& c) {
        auto platform = c.get<persistence::IStorePlatform>();
        auto settings = c.get<platform::SettingsStore>();
        auto localVault = localVaultStorage(c);
        auto cleanup = std::make_shared<persistence::RetiredLocalDataCleanup>(
            std::move(platform), std::move(settings), std::move(localVault), desktop::retiredSecureStorage());
        auto scope = graphScope(c);
        cleanup->start(scope, c.get<lumar::IErrorReportingService>());
        return cleanup;
      },
      {}, true);
}

void registerChatSettingsLocation(platform::Module& m) {
  // The chat service.
  m.single<chat::IChatService>([](Container& c) {
    auto stores = c.get<persistence::IStoreManager>();
    auto attachments = c.get<desktop::IStoredAttachmentService>();
    return std::make_shared<chat::RoomChatService>(std::move(stores), graphScope(c), std::move(attachments));
  });
  // The chat search index.
  m.single<chat::IChatSearchIndex>([](Container& c) {
    auto cache = c.get<space::IConversationCache>();
    auto stores = c.get<persistence::IStoreManager>();
    return std::make_shared<chat::RoomChatSearchIndex>(
        std::move(stores), platform::Dispatchers::defaultDispatcher(),
        [cache](const persistence::VorlaStore& store) { return cache->isReadable(store); });
  });
  // The settings service.
  m.single<services::ISettingsService>([](Container& c) {
    return std::make_shared<services::VorlaSettingsService>(c.get<platform::SettingsStore>());
  });
  // The location service.
  m.single<services::ILocationService>([](Container&) { return std::make_shared<desktop::AppleLocationService>(); });
}

void registerDocumentsAndDownloads(platform::Module& m) {
  // The image text recognition service, over the process-wide recognition bridge.
  m.single<services::IOcrService>(
      [](Container&) { return std::make_shared<desktop::AppleDocumentRecognitionService>(); });
  // The document page rendering policy.
  m.single<desktop::DocumentPageRenderingPolicy>(
      [](Container&) { return std::make_shared<desktop::DocumentPageRenderingPolicy>(1024, 2048, 8388608); });
  // The document text extractor, recognising scanned PDF pages with the recognition service.
  m.single<desktop::IDocumentTextExtractor>([](Container& c) {
    auto policy = c.get<desktop::DocumentPageRenderingPolicy>();
    return std::make_shared<desktop::AppleDocumentTextExtractor>(c.get<services::IOcrService>(), *policy);
  });
  // The download service.
  m.single<desktop::IDownloadService>([](Container& c) {
    auto http = c.get<platform::HttpClient>();
    lumar::DownloadConfiguration configuration(8, 67108864, 1048576, 100);
    auto downloader = lumar::createHttpDownloadService(std::move(http), configuration);
    return std::make_shared<desktop::ModelDownloadService>(std::move(downloader), lumar::createDownloadMetadataStore());
  });
}

}  // namespace vorla::di::common
