/*
 * Turns the command line into start options, and a services file into settings, refusing whatever
 * it does not fully understand. Reading a file passes its whole text to the parser, where one
 * reader object checks fields and words the errors. The option parser only records the paths it is
 * given; it neither opens the file nor checks that it exists. Faults leave as exceptions of two
 * types, one for the file and one for the command line, so no partly filled result reaches a
 * caller.
 */
#include "app/shell/startup/services_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/json/strict_parse.hpp"

namespace vorla::app {

namespace {

constexpr std::string_view kServicesOption = "--services";
// The local test driver's socket (see app/shell/automation).
constexpr std::string_view kAutomationOption = "--automation";

// Keeps the file's name for the messages, so each check needs only the field. Nested fields are
// reported by dotted path, such as "origins.backend".
class Reader {
 public:
  explicit Reader(const std::filesystem::path& file) : file_(file.string()) {}

  [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
    throw ServicesFileError(fmt::format("The services file {}: field \"{}\" {}", file_, field, problem), field);
  }

  // The object `value` (named `name`, empty for the top) holds only `allowed`.
  void onlyKeys(const platform::Json& value, const std::string& name, std::initializer_list<std::string_view> allowed) const {
    for (const auto& [key, member] : value.items()) {
      bool known = false;
      for (auto candidate : allowed) known = known || candidate == key;
      if (!known) fail(name.empty() ? key : name + "." + key, "is unknown to this build");
    }
  }

  const platform::Json& member(const platform::Json& object, const std::string& name, std::string_view key) const {
    const std::string field = name.empty() ? std::string(key) : name + "." + std::string(key);
    const auto found = object.find(key);
    if (found == object.end()) fail(field, "is missing");
    return *found;
  }

  // Looks up top-level members only: the empty name passed on means that errors carry the bare
  // key.
  const platform::Json& object(const platform::Json& parent, std::string_view key) const {
    const auto& value = member(parent, {}, key);
    if (!value.is_object()) fail(std::string(key), "must be an object");
    return value;
  }

  // An empty string is refused like a missing field, so a setting read through here has at least
  // one character.
  std::string text(const platform::Json& object, const std::string& name, std::string_view key) const {
    const auto& value = member(object, name, key);
    const std::string field = name.empty() ? std::string(key) : name + "." + std::string(key);
    if (!value.is_string()) fail(field, "must be a string");
    auto result = value.get<std::string>();
    if (result.empty()) fail(field, "is empty");
    return result;
  }

  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace

// Unknown keys are checked before the format number, so a file with both faults is reported for
// the unknown key. The first fault found ends the parse.
LocalServicesSettings parseServicesFile(const std::string& text, const std::filesystem::path& file) {
  const Reader reader(file);
  platform::Json document;
  // The parser's own exception is translated, so callers have one error type to catch for a bad
  // file.
  try {
    document = platform::parseStrictUnordered(text);
  } catch (const platform::JsonError& error) {
    throw ServicesFileError(fmt::format("The services file {} is not JSON: {}", reader.file(), error.what()));
  }
  if (!document.is_object()) {
    throw ServicesFileError(fmt::format("The services file {} is not a JSON object", reader.file()));
  }
  reader.onlyKeys(document, {},
                  {"format", "origins", "publishable_key", "list_anchor", "evidence_authority_key", "list_ca_pem",
                   "runner_host_id", "runner_public_key", "connect_host", "update_feed", "update_public_key"});
  const auto& format = reader.member(document, {}, "format");
  if (!format.is_number_integer()) reader.fail("format", "must be an integer");
  // Read as long long, so a number too large for int is compared and reported without being
  // narrowed first.
  if (format.get<long long>() != kServicesFileFormat) {
    reader.fail("format", fmt::format("is {}; this build reads format {}", format.get<long long>(), kServicesFileFormat));
  }
  const auto& origins = reader.object(document, "origins");
  reader.onlyKeys(origins, "origins", {"backend", "realtime", "runner", "release_list", "downloads", "analytics"});

  LocalServicesSettings settings;
  settings.backendOrigin = reader.text(origins, "origins", "backend");
  settings.publishableKey = reader.text(document, {}, "publishable_key");
  settings.realtimeOrigin = reader.text(origins, "origins", "realtime");
  settings.downloadsOrigin = reader.text(origins, "origins", "downloads");
  settings.analyticsOrigin = reader.text(origins, "origins", "analytics");
  settings.connectHost = reader.text(document, {}, "connect_host");
  settings.runner.host = reader.text(origins, "origins", "runner");
  settings.runner.listOrigin = reader.text(origins, "origins", "release_list");
  settings.runner.listAnchor = reader.text(document, {}, "list_anchor");
  settings.runner.evidenceAuthorityKey = reader.text(document, {}, "evidence_authority_key");
  settings.runner.listCaPem = reader.text(document, {}, "list_ca_pem");
  settings.updateFeed = reader.text(document, {}, "update_feed");
  settings.updatePublicKey = reader.text(document, {}, "update_public_key");
  // Written for the stand-ins' own tests; the gateway learns both from the host's document.
  reader.text(document, {}, "runner_host_id");
  // The value is dropped, but the call still makes the field required: a missing, empty or
  // non-string one throws.
  reader.text(document, {}, "runner_public_key");
  return settings;
}

LocalServicesSettings readServicesFile(const std::filesystem::path& file) {
  std::error_code ignored;
  // Opening a folder for reading can succeed on Linux and fail only at the read, so it is caught
  // here with a clear message. The error-code overload does not throw when the path cannot be
  // examined; the open below then reports the problem.
  if (std::filesystem::is_directory(file, ignored)) {
    throw ServicesFileError(fmt::format("Cannot read the services file {}: it is a folder", file.string()));
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw ServicesFileError(fmt::format("Cannot read the services file {}: {}", file.string(), std::strerror(errno)));
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Tells a read error from a normal end of file; without it a partly read text would go on to the
  // parser.
  if (in.bad()) throw ServicesFileError(fmt::format("Cannot read the services file {}", file.string()));
  return parseServicesFile(text.str(), file);
}

bool acceptsLocalServices() {
#ifdef VORLA_LOCAL_SERVICES
  return true;
#else
  return false;
#endif
}

namespace {

std::string missingValue(std::string_view option) {
  return fmt::format("{} needs the path of {}", option,
                     option == kServicesOption ? "a services file" : "the driver's socket");
}

}  // namespace

// Goes through the arguments once, left to right, and throws at the first fault. An empty argument
// is not taken as a link; it ends up as an unknown option.
StartOptions parseStartOptions(const std::vector<std::string>& arguments, bool localServicesAccepted) {
  StartOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A link or a file the desktop hands the application (the desktop entry's %U): anything
    // that is not an option.
    if (!argument.empty() && argument.front() != '-') {
      options.deepLinks.push_back(argument);
      continue;
    }
    // Points at one of the two option constants themselves, which lets the slot be chosen below by
    // comparing addresses.
    const std::string_view* option = nullptr;
    std::optional<std::string> value;
    for (const std::string_view* known : {&kServicesOption, &kAutomationOption}) {
      if (argument == *known) {
        if (i + 1 == arguments.size()) throw StartOptionsError(missingValue(*known));
        option = known;
        // Takes the next argument whatever it looks like and steps past it, so "--services
        // --automation" makes "--automation" the file's path.
        value = arguments[++i];
        break;
      }
      // Only the first "=" separates: "--services=/tmp/a=b" skips 10 + 1 characters and leaves
      // "/tmp/a=b".
      if (argument.rfind(std::string(*known) + "=", 0) == 0) {
        option = known;
        value = argument.substr(known->size() + 1);
        break;
      }
    }
    if (!option) throw StartOptionsError(fmt::format("Unknown option \"{}\"", argument));
    // Comes after the option is recognised, so a misspelt one is reported as unknown in every
    // build. Links never get here and are accepted either way.
    if (!localServicesAccepted) {
      throw StartOptionsError(
          fmt::format("{} is accepted only by builds configured with VORLA_LOCAL_SERVICES=ON", *option));
    }
    // Catches "--services=" as well as an empty argument following the option.
    if (value->empty()) throw StartOptionsError(missingValue(*option));
    auto& slot = option == &kServicesOption ? options.servicesFile : options.automationSocket;
    // A filled slot means a repeat, even when both forms of the option were used or the value is
    // the same.
    if (slot) throw StartOptionsError(fmt::format("{} is given more than once", *option));
    slot = std::filesystem::path(*value);
  }
  return options;
}

}  // namespace vorla::app
