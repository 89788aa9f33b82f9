#include "platform/traffic_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sd::platform {

namespace {

std::string Stamp(double time) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", time);
  return buffer;
}

// Log text shows printable ASCII as itself and everything else as '.', so no
// byte from the line can act on the terminal of whoever reads the log.
char Printable(unsigned char c) {
  return c >= 32 && c <= 126 ? static_cast<char>(c) : '.';
}

}  // namespace

std::unique_ptr<TrafficLogFile> TrafficLogFile::Open(const std::string& path, std::string& error) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
             S_IRUSR | S_IWUSR);
  if (fd < 0) {
    error = "cannot open log " + path + ": " +
            (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "cannot open log " + path + ": not a regular file";
    return nullptr;
  }
  return std::unique_ptr<TrafficLogFile>(new TrafficLogFile(fd));
}

TrafficLogFile::~TrafficLogFile() {
  ::close(fd_);
}

void TrafficLogFile::Line(const std::string& line) {
  std::string text = line + "\n";
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk must not stop the instrument session
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::string TrafficLogFile::BurstLine(double time, const char* direction, std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  std::string text;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kHex[u >> 4]);
    hex.push_back(kHex[u & 15]);
    text.push_back(Printable(u));
  }
  return Stamp(time) + " " + direction + " " + std::to_string(bytes.size()) + " | " + hex + " | " +
         text;
}

void TrafficLogFile::Opened(double time, std::string_view openString) {
  std::string shown;
  for (char c : openString) shown.push_back(Printable(static_cast<unsigned char>(c)));
  Line(Stamp(time) + " OPEN " + shown);
}

void TrafficLogFile::Closed(double time) {
  Line(Stamp(time) + " CLOSE");
}

void TrafficLogFile::Sent(double time, std::string_view bytes) {
  Line(BurstLine(time, "TX", bytes));
}

void TrafficLogFile::Received(double time, std::string_view bytes) {
  Line(BurstLine(time, "RX", bytes));
}

void TrafficLogFile::Fault(double time, int code, std::string_view reason) {
  std::string shown;
  for (char c : reason) shown.push_back(Printable(static_cast<unsigned char>(c)));
  Line(Stamp(time) + " FAULT " + std::to_string(code) + " " + shown);
}

void TrafficLogFile::Note(double time, std::string_view text) {
  std::string shown;
  for (char c : text) shown.push_back(Printable(static_cast<unsigned char>(c)));
  Line(Stamp(time) + " " + shown);
}

}  // namespace sd::platform
