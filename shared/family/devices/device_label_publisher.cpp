#include "shared/family/devices/device_label_publisher.hpp"

namespace vorla::family {

void DeviceLabelPublisher::loaded(const std::string&, const FamilySetupSnapshot&) {}

}  // namespace vorla::family
