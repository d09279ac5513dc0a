/*
 * Tests reading the services file and parsing the start options that name it. The fixture starts
 * the local services once for the suite and keeps the JSON they wrote; the cases read that file
 * directly, or alter a copy, write it out and check the error that `readServicesFile` throws. The
 * start option tests need no fixture: they pass argument lists to `parseStartOptions`, mostly with
 * an explicit flag for whether the build accepts local services. Error messages are compared in
 * full nearly everywhere, so a change of wording in the reader or parser has to be made here too.
 */
#include "app/shell/startup/services_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "testing/program/local_services.hpp"

namespace vorla::app::services_file_test {
namespace {

using localservices::LocalServices;

// Owns a fresh directory for its lifetime and removes it with everything inside, so whatever uses
// the directory must be gone first.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "services-XXXXXX").string();
    // `mkdtemp` replaces the six X characters in the buffer it is given, which is why the pattern
    // is a mutable local string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One run of the real stand-ins writes the file every case starts from.
class ServicesFileTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share these objects and must leave
  // `services_` and `written_` unchanged.
  static void SetUpTestSuite() {
    folder_ = new TemporaryFolder;
    // The state lives inside the temporary folder and disappears with it.
    services_ = new LocalServices(localservices::LocalServicesOptions{.stateDirectory = folder_->path() / "state"});
    std::ifstream in(*services_->servicesFile());
    written_ = new nlohmann::ordered_json(nlohmann::ordered_json::parse(in));
  }
  // The services go before the folder, because their state directory lies in it.
  static void TearDownTestSuite() {
    delete written_;
    delete services_;
    delete folder_;
  }

  // Each call overwrites the same `case.json`, so a returned path is good only until the next
  // call.
  std::filesystem::path write(const std::string& text) const {
    const auto file = folder_->path() / "case.json";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // caller reads the file.
    std::ofstream(file, std::ios::trunc) << text;
    return file;
  }

  static TemporaryFolder* folder_;
  static LocalServices* services_;
  // The parsed file as the services wrote it; `ordered_json` keeps the fields in their written
  // order when a changed copy is dumped.
  static nlohmann::ordered_json* written_;
};

TemporaryFolder* ServicesFileTest::folder_ = nullptr;
LocalServices* ServicesFileTest::services_ = nullptr;
nlohmann::ordered_json* ServicesFileTest::written_ = nullptr;

TEST_F(ServicesFileTest, ReadsTheFileTheLocalServicesWrite) {
  const auto settings = readServicesFile(*services_->servicesFile());
  EXPECT_EQ(settings.backendOrigin, services_->backend().url());
  EXPECT_EQ(settings.publishableKey, services_->publishableKey());
  EXPECT_EQ(settings.realtimeOrigin, services_->realtime().origin());
  EXPECT_EQ(settings.analyticsOrigin, services_->analytics().host());
  // This value and the certificate below are compared with the raw JSON; the other expectations
  // ask the running services themselves.
  EXPECT_EQ(settings.downloadsOrigin, (*written_)["origins"]["downloads"].get<std::string>());
  EXPECT_EQ(settings.runner.host, services_->runnerHost().origin());
  EXPECT_EQ(settings.runner.listOrigin, services_->releaseList().origin());
  EXPECT_EQ(settings.runner.listAnchor, services_->listAnchor());
  EXPECT_EQ(settings.runner.evidenceAuthorityKey, services_->evidenceAuthority());
  EXPECT_EQ(settings.runner.listCaPem, (*written_)["list_ca_pem"].get<std::string>());
  // The comparison above would also hold for two equally wrong texts, so this checks that a PEM
  // certificate is really there.
  EXPECT_NE(settings.runner.listCaPem.find("BEGIN CERTIFICATE"), std::string::npos);
  EXPECT_EQ(settings.connectHost, services_->connectors().options().connectHost);
  EXPECT_EQ(settings.updateFeed, services_->updates().feedUrl());
  // The port is not fixed here, so only the part before it is compared.
  EXPECT_EQ(settings.updateFeed.rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(settings.updatePublicKey, services_->updates().publicKeyBase64());
}

TEST_F(ServicesFileTest, ABadFileNamesTheField) {
  struct Case {
    const char* what;
    // Applied to a fresh copy of the valid document, so a case has exactly one defect and the
    // reported field is unambiguous.
    std::function<void(nlohmann::ordered_json&)> change;
    std::string field;
    std::string says;
  };
  // A field inside `origins` is reported with a dotted name, such as `origins.backend`, while a
  // missing or mistyped `origins` is reported under its own name. Null counts as a wrong type, not
  // as missing, and an empty text is refused separately.
  const std::vector<Case> cases = {
      {"missing origin", [](auto& d) { d["origins"].erase("backend"); }, "origins.backend", "is missing"},
      {"missing key", [](auto& d) { d.erase("publishable_key"); }, "publishable_key", "is missing"},
      {"missing origins", [](auto& d) { d.erase("origins"); }, "origins", "is missing"},
      {"number for a text", [](auto& d) { d["origins"]["realtime"] = 443; }, "origins.realtime", "must be a string"},
      {"null for a text", [](auto& d) { d["list_ca_pem"] = nullptr; }, "list_ca_pem", "must be a string"},
      {"empty text", [](auto& d) { d["list_anchor"] = ""; }, "list_anchor", "is empty"},
      {"missing update feed", [](auto& d) { d.erase("update_feed"); }, "update_feed", "is missing"},
      {"update key as a number", [](auto& d) { d["update_public_key"] = 32; }, "update_public_key", "must be a string"},
      {"origins not an object", [](auto& d) { d["origins"] = "http://127.0.0.1"; }, "origins", "must be an object"},
      {"unknown field", [](auto& d) { d["runner_gateway"] = "x"; }, "runner_gateway", "is unknown to this build"},
      {"unknown origin", [](auto& d) { d["origins"]["mail"] = "http://127.0.0.1:1"; }, "origins.mail",
       "is unknown to this build"},
      {"another format", [](auto& d) { d["format"] = 2; }, "format", "is 2; this build reads format 1"},
      {"format as text", [](auto& d) { d["format"] = "1"; }, "format", "must be an integer"},
  };
  for (const auto& c : cases) {
    auto document = *written_;
    c.change(document);
    const auto file = write(document.dump(2));
    try {
      // An exception of another type is not caught here and fails the test, so the reader must
      // turn JSON type errors into `ServicesFileError`.
      readServicesFile(file);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ServicesFileError& error) {
      EXPECT_EQ(error.field(), c.field) << c.what;
      // For the unknown origin case this gives: The services file <path>: field "origins.mail" is
      // unknown to this build.
      EXPECT_EQ(std::string(error.what()),
                "The services file " + file.string() + ": field \"" + c.field + "\" " + c.says)
          << c.what;
    }
  }
}

TEST_F(ServicesFileTest, AFileThatIsNotOneJsonObjectIsRefused) {
  // In turn: nothing, an object cut short, an array, a repeated key and two documents in a row.
  // The JSON library by default accepts a repeated key and keeps one value, so the reader has to
  // detect that itself.
  for (const std::string text : {"", "{\"format\": 1", "[1]", "{\"format\": 1, \"format\": 1}", "{} {}"}) {
    const auto file = write(text);
    try {
      readServicesFile(file);
      ADD_FAILURE() << text << ": accepted";
    } catch (const ServicesFileError& error) {
      // The document as a whole is at fault, so the error names no field.
      EXPECT_TRUE(error.field().empty()) << text;
      EXPECT_EQ(std::string(error.what()).rfind("The services file " + file.string() + " is not", 0), 0u)
          << text << ": " << error.what();
    }
  }
}

TEST_F(ServicesFileTest, AMissingFileOrAFolderIsRefusedWithItsName) {
  const auto file = folder_->path() / "absent.json";
  try {
    readServicesFile(file);
    ADD_FAILURE() << "accepted";
  } catch (const ServicesFileError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot read the services file " + file.string() + ": No such file or directory");
  }
  // `EXPECT_THROW` checks only the type and swallows the exception, so the inner handler compares
  // the message and then rethrows.
  EXPECT_THROW(
      {
        try {
          readServicesFile(folder_->path());
        } catch (const ServicesFileError& error) {
          EXPECT_EQ(std::string(error.what()),
                    "Cannot read the services file " + folder_->path().string() + ": it is a folder");
          throw;
        }
      },
      ServicesFileError);
}

TEST(StartOptionsTest, TheServicesOption) {
  // The second argument says whether the build accepts local services; without arguments it makes
  // no difference.
  EXPECT_EQ(parseStartOptions({}, true), StartOptions{});
  EXPECT_EQ(parseStartOptions({}, false), StartOptions{});
  EXPECT_EQ(parseStartOptions({"--services", "/s/services.json"}, true).servicesFile, "/s/services.json");
  EXPECT_EQ(parseStartOptions({"--services=/s/services.json"}, true).servicesFile, "/s/services.json");
  // Both spellings, with a space and with an equals sign, work side by side, and links before and
  // after them do not disturb the parsing.
  const StartOptions both = parseStartOptions({"vorla://new-chat", "--automation=/s/a.sock", "--services", "/s/f", "vorla://share"}, true);
  EXPECT_EQ(both.automationSocket, "/s/a.sock");
  EXPECT_EQ(both.servicesFile, "/s/f");
  // Links and paths are taken in every build, in order, as given.
  EXPECT_EQ(parseStartOptions({"vorla://new-chat", "notes.pdf", "https://vorla.example/join/a", "/tmp/b c.pdf"}, false)
                .deepLinks,
            (std::vector<std::string>{"vorla://new-chat", "notes.pdf", "https://vorla.example/join/a", "/tmp/b c.pdf"}));

  struct Case {
    std::vector<std::string> arguments;
    // Passed on as the flag for accepting local services, not the expected outcome: every row here
    // must throw.
    bool accepted;
    std::string message;
  };
  const std::string refused = "--services is accepted only by builds configured with VORLA_LOCAL_SERVICES=ON";
  // An option at the end of the list and one with nothing after the equals sign both count as
  // lacking a value. Repeats are found across spellings too, as in `--automation a
  // --automation=b`.
  const std::vector<Case> cases = {
      {{"--services", "/s/services.json"}, false, refused},
      {{"--services=/s/services.json"}, false, refused},
      {{"--services"}, true, "--services needs the path of a services file"},
      {{"--services="}, true, "--services needs the path of a services file"},
      {{"--services", "a", "--services", "b"}, true, "--services is given more than once"},
      {{"--fresh"}, true, "Unknown option \"--fresh\""},
      {{"--automation"}, true, "--automation needs the path of the driver's socket"},
      {{"--automation", "/s/a.sock"}, false,
       "--automation is accepted only by builds configured with VORLA_LOCAL_SERVICES=ON"},
      {{"--automation", "a", "--automation=b"}, true, "--automation is given more than once"},
  };
  for (const auto& c : cases) {
    try {
      parseStartOptions(c.arguments, c.accepted);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const StartOptionsError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// Here the flag is left out, so the parser falls back on the build's own setting, which must agree
// with the macro this test is compiled with.
TEST(StartOptionsTest, ThisBuildAcceptsTheOptionExactlyWhenConfiguredSo) {
#ifdef VORLA_LOCAL_SERVICES
  EXPECT_TRUE(acceptsLocalServices());
  EXPECT_NO_THROW(parseStartOptions({"--services", "services.json"}));
#else
  EXPECT_FALSE(acceptsLocalServices());
  EXPECT_THROW(parseStartOptions({"--services", "services.json"}), StartOptionsError);
#endif
}

}  // namespace
}  // namespace vorla::app::services_file_test
