#include "platform/traffic_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/open_spec.h"

namespace sd::platform {

namespace {

// Log text shows printable ASCII as itself and everything else as '.', so no
// byte from the line can act on the terminal of whoever reads the log.
char Printable(unsigned char c) {
  return c >= 32 && c <= 126 ? static_cast<char>(c) : '.';
}

std::string Shown(std::string_view text) {
  std::string shown;
  for (char c : text) shown.push_back(Printable(static_cast<unsigned char>(c)));
  return shown;
}

std::string Refused(const std::string& path, const std::string& why) {
  return "cannot open log " + path + ": " + why;
}

}  // namespace

std::unique_ptr<TrafficLogFile> TrafficLogFile::Open(const std::string& path, std::string& error,
                                                     System& sys) {
  // O_NONBLOCK: a FIFO with no reader must not hold the start-up.
  const int fd = sys.Create(
      path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
      S_IRUSR | S_IWUSR);
  if (fd < 0) {
    const int reason = errno;
    struct stat st {};
    if (reason == ELOOP) {
      error = Refused(path, "it is a symbolic link");
    } else if (reason == ENXIO && sys.Stat(path.c_str(), st) == 0 && !S_ISREG(st.st_mode)) {
      error = Refused(path, "not a regular file");  // a FIFO or a socket no one reads
    } else {
      error = Refused(path, std::strerror(reason));
    }
    return nullptr;
  }
  struct stat st {};
  std::string why;
  if (sys.Fstat(fd, st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (st.st_nlink > 1) {
    // Another name for the same file, perhaps one the user never meant to
    // write: refused as a symbolic link is.
    why = "it has another hard link";
  }
  if (!why.empty()) {
    sys.Close(fd);
    error = Refused(path, why);
    return nullptr;
  }
  return std::unique_ptr<TrafficLogFile>(new TrafficLogFile(sys, fd, path));
}

TrafficLogFile::~TrafficLogFile() {
  Flush();  // the descriptor closes after this, with its owner
}

std::string TrafficLogFile::WallStamp(const std::tm& local, long microseconds) {
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff;
  const long minutes = std::labs(offset) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%06ld%c%02ld:%02ld", date, microseconds,
                offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

std::string TrafficLogFile::Stamps(double time) {
  // The wall clock when the event happened: now, less the time since.
  const timespec wall = sys_.WallClock();
  const double ago = std::max(0.0, sys_.Now() - time);
  long long micros = static_cast<long long>(wall.tv_sec) * 1000000 + wall.tv_nsec / 1000 -
                     static_cast<long long>(ago * 1e6);
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char monotonic[32];
  std::snprintf(monotonic, sizeof monotonic, "%.6f", time);
  return WallStamp(local, static_cast<long>(micros % 1000000)) + " " + monotonic;
}

void TrafficLogFile::Line(double time, const std::string& text) {
  if (!failure_.empty()) return;
  const std::string line = Stamps(time) + " " + text + "\n";
  if (WriteAll(sys_, fd_.get(), line)) return;
  // A full disk must not stop the instrument session: the log stops here
  // and the program tells why when it ends.
  failure_ = "cannot write the traffic log " + path_ + ": " + std::strerror(errno) +
             "; nothing was logged from " + Stamps(time).substr(0, 32) + " on";
}

std::string TrafficLogFile::BurstText(const char* direction, std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kHex[u >> 4]);
    hex.push_back(kHex[u & 15]);
  }
  return std::string(direction) + " " + std::to_string(bytes.size()) + " | " + hex + " | " +
         Shown(bytes);
}

void TrafficLogFile::WriteBursts(const std::vector<ReceiveBursts::Burst>& bursts) {
  for (const ReceiveBursts::Burst& burst : bursts) Line(burst.time, BurstText("RX", burst.bytes));
}

void TrafficLogFile::Flush() {
  if (auto burst = bursts_.Flush()) WriteBursts({*burst});
}

void TrafficLogFile::Opened(double time, std::string_view openString) {
  Flush();
  if (const auto options = ParseOpenString(openString)) bursts_.SetLine(options->line);
  Line(time, "OPEN " + Shown(openString));
}

void TrafficLogFile::Closed(double time) {
  Flush();
  Line(time, "CLOSE");
}

void TrafficLogFile::Sent(double time, std::string_view bytes) {
  Flush();
  Line(time, BurstText("TX", bytes));
}

void TrafficLogFile::Received(double time, std::string_view bytes) {
  WriteBursts(bursts_.Add(time, bytes));
}

void TrafficLogFile::Fault(double time, int code, std::string_view reason) {
  Flush();
  Line(time, "FAULT " + std::to_string(code) + " " + Shown(reason));
}

void TrafficLogFile::Note(double time, std::string_view text) {
  Flush();
  Line(time, "NOTE " + Shown(text));
}

}  // namespace sd::platform
