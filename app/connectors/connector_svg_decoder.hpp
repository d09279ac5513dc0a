#pragma once
// SVG logos are drawn by the raster program in a process of its own: outside SVG never reaches
// a renderer inside the application. Conversions run one at a time, in the order they were
// asked for (a FIFO mutex); each gets a fixed time on its clock, after which the program is
// killed and reaped and the conversion gives none. The next one starts only after that reap.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::app {

class ConnectorSVGDecoder {
 public:
  static constexpr std::chrono::seconds kTimeLimit{10};

  // `program`: the raster program (by default "vorla-svg-raster" beside the running
  // executable). `clock`: measures the time limit; null means the boot-time clock, which keeps
  // counting while the machine sleeps.
  explicit ConnectorSVGDecoder(std::filesystem::path program = defaultProgram(),
                               std::shared_ptr<platform::TimerClock> clock = nullptr);

  // PNG bytes of the drawing, or none: the program failed, crashed, printed nothing or bytes
  // that are not a PNG, or ran out of time. Waits (cancellably) for earlier conversions.
  std::optional<std::string> queuedPNG(const std::string& svg);

  // Conversions waiting behind the running one.
  std::size_t queued() const { return mutex_.queueLength(); }

  static std::filesystem::path defaultProgram();

 private:
  std::optional<std::string> convert(const std::string& svg);

  std::filesystem::path program_;
  std::shared_ptr<platform::TimerClock> clock_;
  platform::Mutex mutex_;
};

}  // namespace vorla::app
