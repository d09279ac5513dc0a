// Gives the header-only fake its meta-object.
#include "platform/qt/testing/fake_desktop_settings.hpp"
