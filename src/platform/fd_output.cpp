/*
 * Writes bytes whole to a descriptor and formats wall-clock stamps, reusing the last stamp within
 * a second.
 */
#include "platform/fd_output.h"

#include <cerrno>
#include <ctime>

#include "platform/traffic_log_file.h"

namespace sd::platform {

int FdOutput::Write(std::string_view bytes) {
  if (WriteAll(sys_, fd_, bytes)) return 0;
  // A failure that left errno at 0 must still not return 0, which means success.
  return errno != 0 ? errno : EIO;
}

namespace {
constexpr std::size_t kMicrosAt = 20;  // "2026-03-14T09:26:53." is 20 characters
}  // namespace

std::string WallStamps::Now() {
  const timespec wall = RealSystem().WallClock();
  if (wall.tv_sec != second_) {
    std::tm local{};
    localtime_r(&wall.tv_sec, &local);
    stamp_ = TrafficLogFile::WallStamp(local, wall.tv_nsec / 1000);
    second_ = wall.tv_sec;
    return stamp_;
  }
  long micros = wall.tv_nsec / 1000;
  // Within the same second only indexes 20 to 25 change, filled from the right with leading zeros:
  // 42 gives 000042.
  for (std::size_t i = kMicrosAt + 6; i-- > kMicrosAt; micros /= 10) {
    stamp_[i] = static_cast<char>('0' + micros % 10);
  }
  return stamp_;
}

std::string WallStampNow() {
  const timespec wall = RealSystem().WallClock();
  std::tm local{};
  localtime_r(&wall.tv_sec, &local);
  return TrafficLogFile::WallStamp(local, wall.tv_nsec / 1000);
}

}  // namespace sd::platform
