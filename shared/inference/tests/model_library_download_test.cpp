// The download life cycle over the scripted service: which starts are honoured, the download
// run, pause, cancel and removal. Transfers and file steps are held on gates where an order
// between tasks matters.

#include <gtest/gtest.h>

#include <thread>

#include "shared/inference/tests/library_fixture.hpp"

namespace vorla::inference::model_library_download_test {
namespace {

using namespace testing_support;
namespace ds = download_state;

// Drives one library through starts, pauses, cancels and removals against a scripted service, then
// compares the published state, the receipts, the files and the recorded service calls. A gate
// freezes a transfer or a removal at a known point; the test waits for the arrival, makes the
// competing request and only then releases. Starts that must have no effect are followed by
// barrier(), because the state looks the same before and after such a start has been decided.
// Where a test loops over cases, it drops the library and replaces the service, so no case sees
// the calls or files of another.
class ModelLibraryDownloadTest : public LibraryTest {
 protected:
  // The sizes matter: 100 + 50 gives the total of 150 in the Downloading and Paused states below.
  ModelVariant a = installedVariant("a", {asset("a1.gguf", 100), asset("a2.gguf", 50)});
  ModelVariant b = installedVariant("b", {asset("b1.gguf", 40)});

  // Counts one call per requested asset, so a full run of a adds 2 and a full run of b adds 1. The
  // space in the prefix keeps out other calls whose names merely begin with the same word.
  int downloadCalls() {
    // Held in a local so that begin and end belong to the same sequence.
    auto calls = service->calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [](const std::string& call) { return call.rfind("download ", 0) == 0; }));
  }
  // Waits until `count` requests wait for the library's lock.
  bool awaitQueued(std::size_t count = 1) {
    // A start returns before it has the lock. Releasing a gate without this wait could let the
    // start arrive after the lock is free, and the intended order would not be tested.
    return eventually([&] { return ModelLibraryTestProbe::queuedForLock(*library) >= count; });
  }
  // A step through the lock after everything queued before it.
  void barrier() { library->deleteVariant(installedVariant("barrier", {asset("x.gguf", 1)})); }
  // Scripts the transfer by the asset's url, so it has to be called before the start that should
  // meet the gate. The progress values are reported before the hold: with {10}, the state already
  // shows 10 bytes once awaitArrival() returns.
  std::shared_ptr<Gate> holdTransfer(const ModelAsset& held, std::vector<std::int64_t> progress = {}) {
    auto gate = std::make_shared<Gate>();
    service->script(held.url, {.progress = std::move(progress), .hold = gate});
    return gate;
  }
};

TEST_F(ModelLibraryDownloadTest, StartsThatCannotBeHonouredChangeNothing) {
  auto tooLarge = installedVariant("large", {asset("l.gguf", 10)});
  // One byte above kLargeMemory, the smallest requirement that exceeds it.
  tooLarge.eligibility.minimumPhysicalMemoryBytes = kLargeMemory + 1;
  ModelVariant withoutManifest = installedVariant("plain", {asset("p.gguf", 10)});
  withoutManifest.source = ModelSource::Installed({{std::string(LANGUAGE_MODEL_ROLE), "p.gguf"}}, std::nullopt, std::nullopt);
  buildAndValidate({tooLarge, withoutManifest, remoteVariant("cloud")});
  for (const auto& variant : {tooLarge, withoutManifest, remoteVariant("cloud")}) {
    library->startOrResumeDownload(variant);
  }
  // One barrier covers all three starts, since it queues behind them.
  barrier();
  EXPECT_EQ(state(), DownloadState(ds::Idle{}));
  EXPECT_EQ(library->downloadingVariant().value(), std::nullopt);
  // An Idle state alone would not show that no transfer was asked for.
  EXPECT_EQ(downloadCalls(), 0);
}

TEST_F(ModelLibraryDownloadTest, OnlyOneTaskRunsAndACompletedVariantIsNotStartedAgain) {
  buildAndValidate({a, b});
  auto gate = holdTransfer(a.assets()[0], {10});
  library->startOrResumeDownload(a);
  ASSERT_TRUE(gate->awaitArrival());
  // The total covers both assets, not just the one being fetched.
  EXPECT_EQ(state(), DownloadState(ds::Downloading{10, 150}));
  library->startOrResumeDownload(a);
  library->startOrResumeDownload(b);
  // This returns while the transfer is still held, so a running transfer does not keep the lock;
  // both starts have been decided by now.
  barrier();
  EXPECT_EQ(library->downloadingVariant().value(), a);
  // Only a1.gguf has been requested; a2.gguf waits for its turn.
  EXPECT_EQ(downloadCalls(), 1);

  gate->release();
  ASSERT_TRUE(awaitState(ds::Completed{}));
  library->startOrResumeDownload(a);
  barrier();
  // The two assets of the first run; the repeated start added none.
  EXPECT_EQ(downloadCalls(), 2);
  EXPECT_EQ(state(), DownloadState(ds::Completed{}));

  library->startOrResumeDownload(b);
  // Completed still stands from a when b is started, so waiting for that state alone could succeed
  // before b has run. The variant and its presence are awaited first.
  ASSERT_TRUE(eventually([&] { return library->downloadingVariant().value() == b && library->isVariantPresent(b); }));
  ASSERT_TRUE(awaitState(ds::Completed{}));
  EXPECT_EQ(downloadCalls(), 3);
}

TEST_F(ModelLibraryDownloadTest, AStartQueuedBehindACancelIsDroppedForTheSameVariantOnly) {
  for (bool sameVariant : {true, false}) {
    SCOPED_TRACE(sameVariant ? "same variant" : "another variant");
    library.reset();
    service = std::make_shared<FakeDownloadService>();
    auto removal = std::make_shared<Gate>();
    // Stops the cancel in the middle of its removal, while it holds the lock.
    service->onDiscardPartial = [removal](const std::string&) { removal->pass(); };
    buildAndValidate({a, b});
    auto transfer = holdTransfer(a.assets()[0]);
    library->startOrResumeDownload(a);
    ASSERT_TRUE(transfer->awaitArrival());

    library->cancelDownload();
    // The cancel must be inside its removal before the next start is made, otherwise the start
    // could get the lock first.
    ASSERT_TRUE(removal->awaitArrival());
    library->startOrResumeDownload(sameVariant ? a : b);
    ASSERT_TRUE(awaitQueued());
    removal->release();
    barrier();
    if (sameVariant) {
      EXPECT_EQ(state(), DownloadState(ds::Idle{}));
      EXPECT_EQ(library->downloadingVariant().value(), std::nullopt);
      // Just the transfer that was cancelled.
      EXPECT_EQ(downloadCalls(), 1);
    } else {
      // The barrier queued behind b's start, so the variant is already set; the transfer itself
      // may still be running and is awaited.
      EXPECT_EQ(library->downloadingVariant().value(), b);
      EXPECT_TRUE(awaitState(ds::Completed{}));
    }
    // One cancel raises the generation by two, and the start queued behind it adds nothing.
    EXPECT_EQ(library->generation(a), 2);
  }
}

TEST_F(ModelLibraryDownloadTest, AStartMadeDuringTheRestorationIsHonouredOnceItIsPaused) {
  service->putMetadata(receipt(a), receiptFor(ModelInstallState::INSTALLING));
  // With the INSTALLING receipt this makes a resumable download: 30 of 150 bytes.
  service->putPartial(path("a1.gguf"), 30);
  auto restoration = std::make_shared<Gate>();
  // The validation asks for the folder first, the restoration second (holding the lock).
  onResolveDirectory = [restoration](int call) {
    if (call == 2) restoration->pass();
  };
  auto transfer = holdTransfer(a.assets()[0]);
  // The test has to act while the restoration is held, so it must not wait here for the start-up
  // work to finish.
  build({a, b});
  ASSERT_TRUE(restoration->awaitArrival());
  library->startOrResumeDownload(a);
  ASSERT_TRUE(awaitQueued());
  restoration->release();
  ASSERT_TRUE(transfer->awaitArrival());
  // The transfer is scripted without progress, so the restored pause remains the published state
  // although the download has begun.
  EXPECT_EQ(state(), DownloadState(ds::Paused{30, 150}));
  EXPECT_EQ(library->downloadingVariant().value(), a);
  transfer->release();
  EXPECT_TRUE(awaitState(ds::Completed{}));
}

TEST_F(ModelLibraryDownloadTest, TheStorageCheckCountsTheMarginAndTheRuntimeCache) {
  struct Case {
    const char* name;
    std::int64_t free;
    DownloadState expected;
  };
  // The margin plus the 1000 bytes of runtime cache. The 10 bytes of the asset are on disk already
  // and add nothing.
  const std::int64_t required = ModelLibrary::STORAGE_MARGIN_BYTES + 1000;
  // The limit is inclusive: free space equal to the requirement passes, and one byte less is
  // reported with both numbers. A value of 0 stands for unknown, not for a full disk.
  const Case cases[] = {
      {"unknown free space skips the check", 0, ds::Completed{}},
      {"exactly enough", required, ds::Completed{}},
      {"one byte short", required - 1, ds::InsufficientStorage{required, required - 1}},
  };
  auto variant = installedVariant("c", {asset("c.gguf", 10)}, {.runtimeCacheBytes = 1000});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    library.reset();
    service = std::make_shared<FakeDownloadService>();
    // Nothing remains to download: the margin and the cache still count.
    service->putFile(path("c.gguf"), 10);
    service->putMetadata(receipt(variant), receiptFor(ModelInstallState::INSTALLING));
    service->freeBytes = c.free;
    build({variant});
    // The validation completes the INSTALLING receipt; take it back to test the run.
    library->awaitValidation();
    service->putMetadata(receipt(variant), receiptFor(ModelInstallState::INSTALLING));
    library->startOrResumeDownload(variant);
    EXPECT_TRUE(awaitState(c.expected)) << stateText();
  }
}

TEST_F(ModelLibraryDownloadTest, AnInstalledPackageCompletesWithoutTransfers) {
  buildAndValidate({a});
  // Added after the validation, which removes files that have no receipt.
  for (const auto& file : a.assets()) service->putFile(path(file.relativePath), file.expectedBytes);
  const auto revision = library->inventoryRevision().value();
  library->startOrResumeDownload(a);
  ASSERT_TRUE(awaitState(ds::Completed{}));
  EXPECT_EQ(downloadCalls(), 0);
  EXPECT_EQ(service->readMetadata(receipt(a)), receiptFor(ModelInstallState::COMPLETE));
  // The completion raises the revision exactly once, even though no file changed.
  EXPECT_EQ(library->inventoryRevision().value(), revision + 1);
  EXPECT_TRUE(library->isVariantPresent(a));
}

TEST_F(ModelLibraryDownloadTest, ProgressCountsInstalledAssetsAndFailuresBecomeFailed) {
  buildAndValidate({a});
  service->putFile(path("a1.gguf"), 100);
  // Wrong size: fetched again, not skipped.
  service->putFile(path("a2.gguf"), 7);
  auto gate = holdTransfer(a.assets()[1], {20});
  library->startOrResumeDownload(a);
  ASSERT_TRUE(gate->awaitArrival());
  // 100 bytes of the installed a1.gguf plus 20 reported for a2.gguf; the 7 bytes of the
  // wrong-sized file are not counted.
  EXPECT_EQ(stateText(), "Downloading(received=120, total=150)");
  // The receipt is written before the transfers end, so an interrupted run can be recognised at
  // the next start-up.
  EXPECT_EQ(service->readMetadata(receipt(a)), receiptFor(ModelInstallState::INSTALLING));
  gate->release();
  ASSERT_TRUE(awaitState(ds::Completed{}));

  struct Case {
    const char* name;
    FakeDownloadService::Transfer transfer;
    std::string expected;
  };
  // An error without text falls back to a fixed message, while another keeps its own. In the last
  // case the transfer itself succeeds but leaves 39 of 40 bytes, so only the size check after it
  // can notice.
  const Case cases[] = {
      {"a failure without message", {.failure = std::make_exception_ptr(platform::Error())}, "Failed(message=Download failed)"},
      {"the downloader's failure", {.failure = std::make_exception_ptr(platform::IoError("Connection reset"))},
       "Failed(message=Connection reset)"},
      {"a wrong size after the transfer", {.writtenBytes = 39},
       "Failed(message=Downloaded package does not match the pinned file inventory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    library.reset();
    service = std::make_shared<FakeDownloadService>();
    service->script(b.assets()[0].url, c.transfer);
    buildAndValidate({b});
    library->startOrResumeDownload(b);
    EXPECT_TRUE(eventually([&] { return stateText() == c.expected; })) << stateText();
    // The INSTALLING receipt stays for the next start-up to settle.
    EXPECT_EQ(service->readMetadata(receipt(b)), receiptFor(ModelInstallState::INSTALLING));
  }
}

TEST_F(ModelLibraryDownloadTest, PauseKeepsThePartialAndReportsWhatIsOnDisk) {
  buildAndValidate({a});
  // A pause with nothing running must neither fail nor hold back the start that follows.
  library->pauseDownload();
  auto gate = holdTransfer(a.assets()[0], {40});
  library->startOrResumeDownload(a);
  ASSERT_TRUE(gate->awaitArrival());
  // The partial file is set up apart from the scripted progress, and has to exist before the pause
  // that must keep it.
  service->putPartial(path("a1.gguf"), 40);
  library->pauseDownload();
  ASSERT_TRUE(awaitState(ds::Paused{40, 150}));
  EXPECT_TRUE(service->hasPartial(path("a1.gguf")));
  // No task runs now: another pause changes nothing.
  library->pauseDownload();
  barrier();
  EXPECT_EQ(state(), DownloadState(ds::Paused{40, 150}));
  // A pause keeps the variant, whereas a cancel clears it.
  EXPECT_EQ(library->downloadingVariant().value(), a);
}

TEST_F(ModelLibraryDownloadTest, APauseAfterTheCompleteReceiptGivesCompleted) {
  auto written = std::make_shared<Gate>();
  // Only the complete receipt stops at the gate; the installing one written earlier in the run
  // goes through.
  service->onWriteMetadata = [written](const std::string&, const std::string& text) {
    if (text.rfind("v1|complete|", 0) == 0) written->pass();
  };
  buildAndValidate({a});
  library->startOrResumeDownload(a);
  ASSERT_TRUE(written->awaitArrival());
  library->pauseDownload();
  // The receipt already says complete, so a pause this late must not leave the variant looking
  // unfinished.
  EXPECT_TRUE(awaitState(ds::Completed{}));
  EXPECT_TRUE(library->isVariantPresent(a));
}

TEST_F(ModelLibraryDownloadTest, CancelRemovesUnfinishedDownloadsOnly) {
  buildAndValidate({a});
  library->startOrResumeDownload(a);
  ASSERT_TRUE(awaitState(ds::Completed{}));
  library->cancelDownload();
  // The state is Completed before and after the cancel, so the generation is the sign that the
  // request has been handled.
  ASSERT_TRUE(eventually([&] { return library->generation(a) == 2; }));
  EXPECT_EQ(state(), DownloadState(ds::Completed{}));
  EXPECT_TRUE(library->isVariantPresent(a));
  EXPECT_FALSE(service->called("deleteFinal"));
}

TEST_F(ModelLibraryDownloadTest, CancelOfARestoredPauseRemovesFilesAndReceipt) {
  service->putMetadata(receipt(a), receiptFor(ModelInstallState::INSTALLING));
  service->putFile(path("a1.gguf"), 100);
  service->putPartial(path("a2.gguf"), 10);
  buildAndValidate({a});
  // The whole a1.gguf counts 100 bytes and the partial of a2.gguf 10.
  ASSERT_EQ(state(), DownloadState(ds::Paused{110, 150}));
  const auto revision = library->inventoryRevision().value();
  // No transfer has run in this library; the cancel works from the restored pause alone.
  library->cancelDownload();
  ASSERT_TRUE(awaitState(ds::Idle{}));
  EXPECT_EQ(library->downloadingVariant().value(), std::nullopt);
  EXPECT_FALSE(service->exists(path("a1.gguf")));
  EXPECT_FALSE(service->hasPartial(path("a2.gguf")));
  EXPECT_EQ(service->readMetadata(receipt(a)), std::nullopt);
  EXPECT_EQ(library->inventoryRevision().value(), revision + 1);
}

TEST_F(ModelLibraryDownloadTest, CancellingAnUpgradeKeepsTheEarlierInstall) {
  // Version 2 keeps u1.gguf from version 1 and adds u2.gguf, so only the second file belongs to
  // the upgrade.
  auto upgrade = installedVariant("u", {asset("u1.gguf", 10), asset("u2.gguf", 5)},
                                  {.version = 2, .upgradeFrom = ModelPackageUpgrade{1, {"u1.gguf"}}});
  service->putFile(path("u1.gguf"), 10);
  service->putMetadata(receipt(upgrade), receiptFor(ModelInstallState::COMPLETE, 1));
  buildAndValidate({upgrade});
  library->cancelDownload();  // of the restored pause
  ASSERT_TRUE(awaitState(ds::Idle{}));
  EXPECT_TRUE(library->hasUpgradeableInstall(upgrade));

  auto gate = holdTransfer(upgrade.assets()[1], {2});
  library->startOrResumeDownload(upgrade);
  ASSERT_TRUE(gate->awaitArrival());
  // 10 bytes of the retained file plus 2 of the new one.
  ASSERT_EQ(state(), DownloadState(ds::Downloading{12, 15}));
  // The earlier version's receipt stays while the new files arrive.
  EXPECT_EQ(service->readMetadata(receipt(upgrade)), receiptFor(ModelInstallState::COMPLETE, 1));
  service->putPartial(path("u2.gguf"), 3);
  library->cancelDownload();
  ASSERT_TRUE(awaitState(ds::Idle{}));
  EXPECT_TRUE(service->exists(path("u1.gguf")));
  EXPECT_FALSE(service->hasPartial(path("u2.gguf")));
  EXPECT_EQ(service->readMetadata(receipt(upgrade)), receiptFor(ModelInstallState::COMPLETE, 1));
  // The retained file is left out of the removal altogether, in both cancels.
  EXPECT_FALSE(service->called("discardPartial /m/u1.gguf"));
}

TEST_F(ModelLibraryDownloadTest, DeletingAHostedVariantDoesNotWaitForTheValidation) {
  auto validation = std::make_shared<Gate>();
  onResolveDirectory = [validation](int call) {
    // The first request for the folder comes from the validation, which stays held until the end
    // of the test.
    if (call == 1) validation->pass();
  };
  build({a});
  ASSERT_TRUE(validation->awaitArrival());
  // Returning at all is the main check: a removal that waited for the validation would block here,
  // as the gate is released only afterwards.
  library->deleteVariant(remoteVariant("cloud"));
  // A hosted variant's removal does not raise its generation.
  EXPECT_EQ(library->generation(remoteVariant("cloud")), 0);
  validation->release();
}

TEST_F(ModelLibraryDownloadTest, DeletingTheDownloadingVariantCancelsItAndDropsEarlierStarts) {
  auto removal = std::make_shared<Gate>();
  service->onDiscardPartial = [removal](const std::string&) { removal->pass(); };
  buildAndValidate({a, b});
  auto transfer = holdTransfer(a.assets()[0]);
  library->startOrResumeDownload(a);
  ASSERT_TRUE(transfer->awaitArrival());
  service->putPartial(path("a1.gguf"), 60);
  const auto revision = library->inventoryRevision().value();

  // The call blocks until the removal is over, so it needs its own thread while the test makes a
  // start in the meantime.
  std::thread deletion([&] { library->deleteVariant(a); });
  ASSERT_TRUE(removal->awaitArrival());
  // Idle is published before the files are gone.
  EXPECT_EQ(state(), DownloadState(ds::Idle{}));
  library->startOrResumeDownload(a);
  ASSERT_TRUE(awaitQueued());
  removal->release();
  deletion.join();

  EXPECT_EQ(library->downloadingVariant().value(), std::nullopt);
  EXPECT_FALSE(service->hasPartial(path("a1.gguf")));
  EXPECT_EQ(service->readMetadata(receipt(a)), std::nullopt);
  EXPECT_EQ(library->inventoryRevision().value(), revision + 1);
  // Stopping the download and removing the files count as one removal, which raises the generation
  // by two.
  EXPECT_EQ(library->generation(a), 2);
  barrier();
  EXPECT_EQ(state(), DownloadState(ds::Idle{}));
  // The queued start was dropped: the one call is the transfer the deletion stopped.
  EXPECT_EQ(downloadCalls(), 1);
}

}  // namespace
}  // namespace vorla::inference::model_library_download_test
