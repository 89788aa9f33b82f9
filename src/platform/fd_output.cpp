#include "platform/fd_output.h"

#include <cerrno>
#include <ctime>

#include "platform/serial_system.h"
#include "platform/traffic_log_file.h"

namespace sd::platform {

int FdOutput::Write(std::string_view bytes) {
  if (WriteAll(sys_, fd_, bytes)) return 0;
  return errno != 0 ? errno : EIO;
}

std::string WallStampNow() {
  const timespec wall = SystemCalls().WallClock();
  std::tm local{};
  localtime_r(&wall.tv_sec, &local);
  return TrafficLogFile::WallStamp(local, wall.tv_nsec / 1000);
}

}  // namespace sd::platform
