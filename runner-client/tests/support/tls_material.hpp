#pragma once
// The loopback servers' certificates live with the local stand-ins.
#include "testing/loopback/tls_material.hpp"

namespace vorla::runnerclient::testing {
using vorla::localservices::KeyCert;
using vorla::localservices::makeCertificate;
using vorla::localservices::newKey;
}  // namespace vorla::runnerclient::testing
