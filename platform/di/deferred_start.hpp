#pragma once
// The process-wide container started for a program that shows its first window first: the
// eager singletons wait until the program asks for them.

#include <memory>
#include <vector>

#include "platform/di/container.hpp"

namespace platform {

// When the started container builds its eager singletons.
enum class EagerBuilds {
  atStart,    // inside the start, as Container::startGlobal does
  onRequest,  // when the owner calls createEagerInstances
};

// Container::startGlobal, except that with EagerBuilds::onRequest nothing is built inside the
// start (nor is the start lock held for it): the eager singletons wait for createEagerInstances,
// which builds those not built yet in the modules' order, and what is resolved before that is
// built on demand as any singleton is.
Container& startGlobal(const std::vector<std::shared_ptr<Module>>& modules, Container::Properties properties,
                       EagerBuilds eager);

}  // namespace platform
