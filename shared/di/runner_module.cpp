#include "shared/di/runner_module.hpp"

namespace vorla::di {

const std::shared_ptr<platform::Module>& runnerModule() {
  static const std::shared_ptr<platform::Module> module = platform::Module::create();
  return module;
}

}  // namespace vorla::di
