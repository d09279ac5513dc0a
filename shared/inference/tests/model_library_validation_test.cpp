// The start-up validation of the storage folder against the receipts, over the scripted service.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "shared/inference/tests/library_fixture.hpp"

namespace vorla::inference::model_library_validation_test {
namespace {

using namespace testing_support;

// Puts receipts, files and partial downloads into the scripted service, lets a new library
// validate them and checks what is left. The setup has to come before the library is built,
// because the validation starts with it; files added later are not judged by that run. A table
// covers the receipt states of one upgradeable package, and the other tests cover retired content,
// a missing folder and removals that fail. In the failure tests the lock and the waiters matter as
// much as the files, since later requests depend on both.
class ModelLibraryValidationTest : public LibraryTest {};

// K: version 2 of a package of a (10 bytes) and b (5 bytes), reached from version 1 by adding b.
TEST_F(ModelLibraryValidationTest, BringsEveryReceiptInLineWithTheFiles) {
  const auto k = installedVariant("k", {asset("a.gguf", 10), asset("b.gguf", 5)},
                                  {.version = 2, .upgradeFrom = ModelPackageUpgrade{1, {"a.gguf"}}});
  // Differs from the revision that receiptFor uses by default, so the receipt is rejected although
  // its version and files fit.
  const std::string otherRevision = "fedcba9876543210fedcba9876543210fedcba98";
  using State = ModelInstallState;
  // Sizes are given per file name. A receipt of std::nullopt means that none is stored, which is
  // not the same as a malformed one.
  struct Case {
    const char* name;
    std::optional<std::string> receipt;
    std::map<std::string, std::int64_t> files;
    std::map<std::string, std::int64_t> partials;
    // After validation: the receipt, and the files and partial downloads left.
    std::optional<std::string> expectedReceipt;
    std::set<std::string> expectedFiles;
    std::set<std::string> expectedPartials;
  };
  // The receipt ends up claiming no more than the files support. With version 2 complete and b at
  // 4 bytes instead of 5, b is removed and the receipt falls back to version 1, which needs only
  // a. With a at 9 bytes instead of 10, neither version holds, so everything goes, even a correct
  // b. An installing receipt is milder: right-sized files stay, and a partial stays unless a
  // wrong-sized file lies at the same path.
  const Case cases[] = {
      {"no receipt, nothing present", std::nullopt, {}, {}, std::nullopt, {}, {}},
      {"no receipt, a partial download", std::nullopt, {{"a.gguf", 10}}, {{"b.gguf", 2}}, std::nullopt, {}, {}},
      {"malformed receipt", "v1|complete|", {{"a.gguf", 10}}, {}, std::nullopt, {}, {}},
      {"another revision", receiptFor(State::COMPLETE, 2, otherRevision), {{"a.gguf", 10}, {"b.gguf", 5}}, {},
       std::nullopt, {}, {}},
      {"earlier version, every asset installed", receiptFor(State::COMPLETE, 1), {{"a.gguf", 10}, {"b.gguf", 5}}, {},
       receiptFor(State::COMPLETE, 2), {"a.gguf", "b.gguf"}, {}},
      {"earlier version installing, an asset missing", receiptFor(State::INSTALLING, 1), {{"a.gguf", 10}},
       {{"b.gguf", 2}}, receiptFor(State::INSTALLING, 2), {"a.gguf"}, {"b.gguf"}},
      {"earlier version complete, retained assets installed", receiptFor(State::COMPLETE, 1), {{"a.gguf", 10}}, {},
       receiptFor(State::COMPLETE, 1), {"a.gguf"}, {}},
      {"earlier version complete, a retained asset of the wrong size", receiptFor(State::COMPLETE, 1),
       {{"a.gguf", 9}, {"b.gguf", 5}}, {}, std::nullopt, {}, {}},
      {"an unknown version", receiptFor(State::COMPLETE, 5), {{"a.gguf", 10}, {"b.gguf", 5}}, {}, std::nullopt, {}, {}},
      {"installing, every asset installed", receiptFor(State::INSTALLING, 2), {{"a.gguf", 10}, {"b.gguf", 5}}, {},
       receiptFor(State::COMPLETE, 2), {"a.gguf", "b.gguf"}, {}},
      {"installing, an asset of the wrong size", receiptFor(State::INSTALLING, 2), {{"a.gguf", 10}, {"b.gguf", 4}},
       {{"b.gguf", 2}}, receiptFor(State::INSTALLING, 2), {"a.gguf"}, {}},
      {"installing, an asset missing", receiptFor(State::INSTALLING, 2), {{"a.gguf", 10}}, {{"b.gguf", 2}},
       receiptFor(State::INSTALLING, 2), {"a.gguf"}, {"b.gguf"}},
      {"complete, every asset installed", receiptFor(State::COMPLETE, 2), {{"a.gguf", 10}, {"b.gguf", 5}}, {},
       receiptFor(State::COMPLETE, 2), {"a.gguf", "b.gguf"}, {}},
      {"complete, an added asset of the wrong size", receiptFor(State::COMPLETE, 2), {{"a.gguf", 10}, {"b.gguf", 4}},
       {}, receiptFor(State::COMPLETE, 1), {"a.gguf"}, {}},
      {"complete, a retained asset of the wrong size", receiptFor(State::COMPLETE, 2), {{"a.gguf", 9}, {"b.gguf", 5}},
       {}, std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own library, as the validation runs once at its start.
    library.reset();
    service = std::make_shared<FakeDownloadService>();
    if (c.receipt) service->putMetadata(receipt(k), *c.receipt);
    for (const auto& [file, size] : c.files) service->putFile(path(file), size);
    for (const auto& [file, bytes] : c.partials) service->putPartial(path(file), bytes);
    buildAndValidate({k});
    EXPECT_EQ(service->readMetadata(receipt(k)), c.expectedReceipt);
    // Both names are checked in every case, so a file that should have gone is noticed as well as
    // one that should have stayed.
    for (const auto* file : {"a.gguf", "b.gguf"}) {
      EXPECT_EQ(service->exists(path(file)), c.expectedFiles.contains(file)) << file;
      EXPECT_EQ(service->hasPartial(path(file)), c.expectedPartials.contains(file)) << file;
    }
    // One raise for the whole run, whether or not anything changed.
    EXPECT_EQ(library->inventoryRevision().value(), 1);
  }
}

TEST_F(ModelLibraryValidationTest, RemovesRetiredVariantsAndRetiredPaths) {
  const auto retired = installedVariant("old", {asset("old/a.gguf", 10)}, {.retired = {"old/gone.gguf"}});
  const auto current = installedVariant("new", {asset("new/a.gguf", 10)}, {.retired = {"new/legacy.gguf"}});
  service->putFile(path("old/a.gguf"), 10);
  service->putPartial(path("old/gone.gguf"), 4);
  // The retired path has both a partial and a finished file, and both must go.
  service->putFile(path("old/gone.gguf"), 3);
  service->putMetadata(receipt(retired), receiptFor(ModelInstallState::COMPLETE));
  service->putFile(path("new/a.gguf"), 10);
  service->putFile(path("new/legacy.gguf"), 8);
  service->putMetadata(receipt(current), receiptFor(ModelInstallState::COMPLETE));
  // The hosted entry among the retired variants must not upset the run.
  buildAndValidate({current}, {retired, remoteVariant("hosted")});
  EXPECT_FALSE(service->exists(path("old/a.gguf")));
  EXPECT_FALSE(service->exists(path("old/gone.gguf")));
  EXPECT_FALSE(service->hasPartial(path("old/gone.gguf")));
  EXPECT_EQ(service->readMetadata(receipt(retired)), std::nullopt);
  EXPECT_FALSE(service->exists(path("new/legacy.gguf")));
  // Only the retired path of the current variant is removed; its model file and receipt stay
  // valid.
  EXPECT_TRUE(library->isVariantPresent(current));
  // Clearing two variants in one run still gives a single raise.
  EXPECT_EQ(library->inventoryRevision().value(), 1);
}

TEST_F(ModelLibraryValidationTest, WithoutAFolderOnlyTheRevisionRises) {
  // Set before the library is built, because the validation asks for the folder as it starts.
  directory = std::nullopt;
  buildAndValidate({installedVariant("k", {asset("a.gguf", 10)})});
  EXPECT_EQ(library->inventoryRevision().value(), 1);
  // Without a folder the service is not called at all, not even to read a receipt.
  EXPECT_TRUE(service->calls().empty());
}

TEST_F(ModelLibraryValidationTest, AFailingRemovalEndsTheRunButReleasesItsWaiters) {
  const auto first = installedVariant("first", {asset("f.gguf", 10)});
  const auto second = installedVariant("second", {asset("s.gguf", 10)});
  // An unreadable receipt forces a removal, which the failing metadata deletion then breaks off.
  service->putMetadata(receipt(first), "garbage");
  // A file without a receipt would normally be removed, so finding it afterwards shows that the
  // run never reached this variant.
  service->putFile(path("s.gguf"), 10);
  service->failDeleteMetadata = true;
  buildAndValidate({first, second});
  // The run ended at the failing removal: no raise, and the second variant was not looked at.
  EXPECT_EQ(library->inventoryRevision().value(), 0);
  EXPECT_TRUE(service->exists(path("s.gguf")));
  service->failDeleteMetadata = false;
  // Needs the failed run to have let go of the lock and of those waiting for it; otherwise this
  // call would not return.
  library->deleteVariant(second);
  EXPECT_FALSE(service->exists(path("s.gguf")));
  EXPECT_EQ(library->generation(second), 2);
}

TEST_F(ModelLibraryValidationTest, AFailingRemovalStillRaisesTheGenerationTwice) {
  const auto variant = installedVariant("v", {asset("v.gguf", 10)});
  buildAndValidate({variant});
  // Added after the validation, which would have removed it for lack of a receipt.
  service->putFile(path("v.gguf"), 10);
  service->failDeleteMetadata = true;
  const auto revision = library->inventoryRevision().value();
  try {
    library->deleteVariant(variant);
    // Reached only if the removal does not throw.
    FAIL() << "the removal fails";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not delete /m/.model-receipts/v.meta");
  }
  // Both raises happen although the removal threw, so the generation ends on the same count as
  // after a success.
  EXPECT_EQ(library->generation(variant), 2);
  // The inventory revision rises only with a removal that succeeds.
  EXPECT_EQ(library->inventoryRevision().value(), revision);
  // The lock was released.
  service->failDeleteMetadata = false;
  library->deleteVariant(variant);
  // Two raises from the failed removal and two from this one.
  EXPECT_EQ(library->generation(variant), 4);
}

}  // namespace
}  // namespace vorla::inference::model_library_validation_test
