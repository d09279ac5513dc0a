#pragma once
// A "mailto:" address to support with a subject and a body that ends in diagnostic lines, and
// the standard lines describing the app, the system and the device. Never fails; any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorla::model {

// The support address, a build setting (VORLA_SUPPORT_EMAIL_ADDRESS).
extern const std::string_view SUPPORT_EMAIL_ADDRESS;

// Label and value of one diagnostic line, in the order of the body.
using SupportDetail = std::pair<std::string, std::string>;

// "mailto:" + address + "?subject=" + subject + "&body=" + three CR LF, "---", CR LF and a
// "label: value" CR LF line per detail; subject and body percent-encoded byte by byte.
std::string supportEmailUri(std::string_view subject, const std::vector<SupportDetail>& details);

// ("App", version and build), ("System", platform and version), ("Device", the readable model).
std::vector<SupportDetail> supportEnvironment();

// Every UTF-8 byte other than an ASCII letter, digit or "-._~" as "%" and two upper-case hex digits.
std::string percentEncode(std::string_view text);

}  // namespace vorla::model
