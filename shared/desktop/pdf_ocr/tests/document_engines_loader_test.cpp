// The engines' module missing or broken: no engines, and one line on standard error that says
// why, never a failure of the documents themselves.
#include "shared/desktop/pdf_ocr/document_engines_loader.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vorla::desktop::document_engines_loader_test {
namespace {

// Both cases must start with this text; what follows it is the reason.
constexpr const char* kSaid = "vorla: the PDF and text recognition engines could not be loaded: ";

TEST(DocumentEnginesLoader, AMissingOrBrokenModuleIsNoEnginesSaidInOneLine) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorla-engines-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable string.
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  const std::string missing = (folder / kDocumentEnginesModule).string();
  const std::string broken = (folder / "broken" / kDocumentEnginesModule).string();
  std::filesystem::create_directories(folder / "broken");
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the loader opens it.
  std::ofstream(broken) << "no shared object";

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(loadDocumentEngines({missing}), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string(kSaid) + "libvorla_document_engines.so was not found\n");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(loadDocumentEngines({missing, broken}), nullptr);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // rfind with position 0 matches at the very start or not at all, which makes this a prefix
  // check.
  EXPECT_EQ(said.rfind(kSaid, 0), 0u) << said;
  // With two candidates that both fail, the reason has to name the one that exists but cannot be
  // loaded.
  EXPECT_NE(said.find(broken), std::string::npos) << "the loader's reason names the file: " << said;
  // The first newline is also the last character, so the message is exactly one line.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorla::desktop::document_engines_loader_test
