/*
 * Builds a mail link with a prefilled message to support and collects the app and device facts for
 * its last lines. supportEmailUri writes the body as plain text and encodes it once as a whole;
 * supportEnvironment makes detail lines in the form it takes.
 */
#include "shared/model/presentation/support_email.hpp"

#include "shared/model/presentation/app_facts.hpp"
#include "shared/model/presentation/device_names.hpp"

#ifndef VORLA_SUPPORT_EMAIL_ADDRESS
// Used when the build defines no address; an override has to be a quoted string, as it initialises
// a string_view.
#define VORLA_SUPPORT_EMAIL_ADDRESS "support@vorla.ai"
#endif

namespace vorla::model {

const std::string_view SUPPORT_EMAIL_ADDRESS = VORLA_SUPPORT_EMAIL_ADDRESS;

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    // char may be signed, and a negative value shifted right would index outside kHex. For the
    // byte C3 the lookups give "C" and "3", so "%C3" is written.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string supportEmailUri(std::string_view subject, const std::vector<SupportDetail>& details) {
  std::string body = "\r\n\r\n\r\n---\r\n";
  for (const auto& [label, value] : details) body += label + ": " + value + "\r\n";
  // Encoding turns an "&" in a label or value into "%26", so it cannot end the body parameter
  // early.
  return "mailto:" + std::string(SUPPORT_EMAIL_ADDRESS) + "?subject=" + percentEncode(subject) +
         "&body=" + percentEncode(body);
}

std::vector<SupportDetail> supportEnvironment() {
  const AppFacts facts = currentAppFacts();
  const DeviceInfo& device = facts.device;
  // Keeps the platform from being named twice: "Android" gives "Android 14" both with "Android 14"
  // and with "14".
  std::string system = device.osVersion.starts_with(device.platform) ? device.osVersion
                                                                       : device.platform + " " + device.osVersion;
  return {
      {"App", facts.version + " (" + facts.buildNumber + ")"},
      {"System", std::move(system)},
      {"Device", DeviceNames::readable(device.deviceModel, device.platform)},
  };
}

}  // namespace vorla::model
