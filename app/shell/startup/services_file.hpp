#pragma once
// The start options of `vorla`, and the services file that `vorla-local-services` writes
// (`--services FILE`): where the local stand-ins listen and what the runner gateway trusts
// there. The option is accepted only by builds configured with VORLA_LOCAL_SERVICES=ON;
// nothing here reads the environment.
//
// The file is read strictly: exactly the fields the program writes, each of its type. The
// program and the application are built from one tree and the program writes the file afresh
// at each start, so a field this reader does not know means the program has grown a setting
// the application does not take yet: that is refused, naming the field, rather than dropped.

#include <boost/describe.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorla::app {

// The runner gateway's settings at the local runner host.
struct LocalRunnerGateway {
  std::string host;                  // origins.runner
  std::string listOrigin;            // origins.release_list
  std::string listAnchor;            // list_anchor (base64)
  std::string evidenceAuthorityKey;  // evidence_authority_key (base64)
  std::string listCaPem;             // list_ca_pem
  bool operator==(const LocalRunnerGateway&) const = default;
};
BOOST_DESCRIBE_STRUCT(LocalRunnerGateway, (), (host, listOrigin, listAnchor, evidenceAuthorityKey, listCaPem))

struct LocalServicesSettings {
  std::string backendOrigin;    // origins.backend
  std::string publishableKey;   // publishable_key
  std::string realtimeOrigin;   // origins.realtime
  std::string downloadsOrigin;  // origins.downloads
  std::string analyticsOrigin;  // origins.analytics
  std::string connectHost;      // connect_host: the connectors' authorization pages
  LocalRunnerGateway runner;
  std::string updateFeed;       // update_feed: the signed update feed (https under list_ca_pem)
  std::string updatePublicKey;  // update_public_key: the feed's signing key (base64)
  bool operator==(const LocalServicesSettings&) const = default;
};
BOOST_DESCRIBE_STRUCT(LocalServicesSettings, (),
                      (backendOrigin, publishableKey, realtimeOrigin, downloadsOrigin, analyticsOrigin, connectHost, runner,
                       updateFeed, updatePublicKey))

// The file's format number this reader takes.
inline constexpr int kServicesFileFormat = 1;

// A services file that cannot be used. `field` names the offending field as a dotted path
// ("origins.backend"), empty when the fault is the file as a whole.
class ServicesFileError : public std::runtime_error {
 public:
  ServicesFileError(std::string message, std::string field = {})
      : std::runtime_error(std::move(message)), field_(std::move(field)) {}
  const std::string& field() const noexcept { return field_; }

 private:
  std::string field_;
};

// Throws ServicesFileError: unreadable, not one JSON object, a field missing, unknown, of the
// wrong type or empty, or a format other than kServicesFileFormat.
LocalServicesSettings readServicesFile(const std::filesystem::path& file);
// The same over the file's text; `file` only names it in messages.
LocalServicesSettings parseServicesFile(const std::string& text, const std::filesystem::path& file);

struct StartOptions {
  std::optional<std::filesystem::path> servicesFile;
  // Where the local test driver listens (`--automation SOCKET`, local-services builds only).
  std::optional<std::filesystem::path> automationSocket;
  // The links and paths given on the command line, in order, as given.
  std::vector<std::string> deepLinks;
  bool operator==(const StartOptions&) const = default;
};

class StartOptionsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether this build was configured with VORLA_LOCAL_SERVICES=ON.
bool acceptsLocalServices();

// The command line after the program's name (Qt's own options already taken out).
// `--services FILE` and `--automation SOCKET` (or `--opt=VALUE`), each at most once, and any
// number of links or paths (any argument not starting with "-"). Throws StartOptionsError for anything else, a missing value, a
// repeat, or either option in a build that does not accept it.
StartOptions parseStartOptions(const std::vector<std::string>& arguments, bool localServicesAccepted = acceptsLocalServices());

}  // namespace vorla::app
