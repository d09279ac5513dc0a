#pragma once
// Process activities: work the user started that should go on while they are away. A desktop
// of this kind suspends no background process, so an activity holds nothing of the system; it
// is recorded (begun, ended), which is all its holders and their tests need. Main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ProcessActivities {
 public:
  // User-initiated, allowing idle system sleep.
  static constexpr std::uint64_t kUserInitiatedAllowingIdleSystemSleep = 0xEFFFFF;

  struct Record {
    std::uint64_t token;
    std::uint64_t options;
    std::string reason;
    bool ended = false;
  };

  virtual ~ProcessActivities() = default;
  // Returns the activity's token.
  virtual std::uint64_t begin(std::uint64_t options, const std::string& reason);
  // Ends the activity of `token`; an unknown or ended one is left as it is.
  virtual void end(std::uint64_t token);
  const std::vector<Record>& records() const { return records_; }

 private:
  std::vector<Record> records_;
  std::uint64_t next_ = 1;
};

}  // namespace platform
