#include "sim/line_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "platform/serial_speed.h"
#include "platform/system.h"
#include "port/device_fault.h"

namespace sd::sim {

namespace {

constexpr std::size_t kReadChunk = 4096;

// Every call of the line servers goes through the platform's seam.
platform::System& Sys() {
  return platform::RealSystem();
}

// The master end of the pseudo-terminal as the instrument's side of the line.
// What does not fit into the program's input (the program reads nothing while
// its port is closed) is lost, as on a real line.
class MasterEnd : public SerialDevice {
 public:
  explicit MasterEnd(int fd) : fd_(fd) {}

  int ReadAvailable(std::string& out, std::size_t max) override {
    return ReadWaiting(fd_, out, max);
  }
  void Write(std::string_view bytes) override {
    // Stops at a full line, as a wire would: no wait for room.
    platform::WriteWithin(Sys(), fd_, bytes, 0.0);
  }
  int PollFd() const override { return fd_; }
  ModemLines Lines() override { return {}; }
  void Close() override {}

 private:
  int fd_;
};

int BitsOfSize(tcflag_t size) {
  switch (size) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

}  // namespace

int ReadWaiting(int fd, std::string& out, std::size_t max) {
  std::array<char, kReadChunk> buffer{};
  while (max > 0) {
    const ssize_t n = platform::ReadSome(Sys(), fd, buffer.data(), std::min(max, buffer.size()));
    if (n > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
      max -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return kDeviceIoError;  // the other side has gone
  }
  return 0;
}

LineSpeed SpeedOf(const termios& settings) {
  LineSpeed speed;
  speed.baud = platform::BaudForSpeed(cfgetospeed(&settings)).value_or(9600);
  speed.bitsPerCharacter = 1 + BitsOfSize(settings.c_cflag & CSIZE) +
                           ((settings.c_cflag & PARENB) != 0 ? 1 : 0) +
                           ((settings.c_cflag & CSTOPB) != 0 ? 2 : 1);
  return speed;
}

// ---- LineServer ------------------------------------------------------------

LineServer::LineServer(std::unique_ptr<SerialDevice> device, int settingsFd)
    : device_(std::move(device)), settingsFd_(settingsFd) {
  wakeFd_ = platform::UniqueFd(Sys(), Sys().EventFd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wakeFd_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

LineServer::~LineServer() {
  Stop();  // the wake-up descriptor closes with its owner
}

void LineServer::SetInstrument(std::unique_ptr<Instrument> instrument) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    instrument_ = std::move(instrument);
    // Each instrument counts its own time from 0: a model started now must
    // not believe it has been sending since the machine booted.
    epoch_ = Sys().Now();
    if (instrument_ && speedKnown_) instrument_->SetLine(speed_.baud, speed_.bitsPerCharacter);
  }
  Wake();
}

void LineServer::SetLineSpeed(const LineSpeed& speed) {
  std::lock_guard<std::mutex> lock(mutex_);
  speed_ = speed;
  speedKnown_ = true;
  if (instrument_) instrument_->SetLine(speed_.baud, speed_.bitsPerCharacter);
}

void LineServer::OnLineGone(std::function<void(const std::string& reason)> gone) {
  gone_ = std::move(gone);
}

void LineServer::Gone(std::string reason) {
  if (reason.empty()) reason = "the line has gone";
  if (gone_) gone_(reason);
}

void LineServer::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
}

void LineServer::Stop() {
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
}

void LineServer::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = Sys().Write(wakeFd_.get(), &one, sizeof one);
}

void LineServer::FollowLineSpeed() {
  if (settingsFd_ < 0) return;
  termios settings{};
  if (Sys().GetAttr(settingsFd_, settings) != 0) return;
  const LineSpeed speed = SpeedOf(settings);
  std::lock_guard<std::mutex> lock(mutex_);
  if (speedKnown_ && speed == speed_) return;
  speed_ = speed;
  speedKnown_ = true;
  if (instrument_) instrument_->SetLine(speed_.baud, speed_.bitsPerCharacter);
}

void LineServer::Serve() {
  while (!stop_) {
    FollowLineSpeed();
    double now = 0;
    double next = sim::kNever;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now = Sys().Now() - epoch_;
      if (instrument_) next = instrument_->NextTransmit(now);
    }
    int timeoutMs = -1;
    if (next != sim::kNever) {
      timeoutMs = static_cast<int>(std::ceil(std::max(0.0, next - now) * 1000.0));
    }
    std::array<pollfd, 2> fds = {{{device_->PollFd(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}}};
    if (Sys().Poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) return;
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = Sys().Read(wakeFd_.get(), &count, sizeof count);
    }
    if (stop_) return;
    FollowLineSpeed();  // the program may have set the line just before it wrote
    std::string received;
    const int fault = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0
                          ? device_->ReadAvailable(received, kReadChunk)
                          : 0;
    std::string out;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now = Sys().Now() - epoch_;
      if (instrument_) {
        if (!received.empty()) instrument_->Receive(now, received);
        out = instrument_->Transmit(now);
      }
    }
    if (!out.empty()) {
      // While nobody reads the far end (the program's port closed, a menu
      // waiting) the line fills up; what does not fit is lost, as on a wire.
      pollfd room{device_->PollFd(), POLLOUT, 0};
      if (Sys().Poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0) {
        try {
          device_->Write(out);
        } catch (const DeviceFault& failed) {
          if (failed.code() == kDeviceIoError) return Gone(failed.reason());
        }
      }
    }
    if (fault != 0 || device_->PollFd() < 0) return Gone(device_->LatchedReason());
  }
}

// ---- SimulatedLine -----------------------------------------------------------

SimulatedLine::SimulatedLine() {
  const int flags = Sys().Fcntl(pty_.master(), F_GETFL, 0);
  Sys().Fcntl(pty_.master(), F_SETFL, flags | O_NONBLOCK);
  keptSlave_ = platform::UniqueFd(
      Sys(), Sys().Open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!keptSlave_.valid()) throw std::system_error(errno, std::generic_category(), "pty slave");
  // Raw from the start, so that nothing the instrument sends while the
  // program has the port closed is echoed back to it or translated.
  termios settings{};
  if (Sys().GetAttr(keptSlave_.get(), settings) == 0) {
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    Sys().SetAttr(keptSlave_.get(), TCSANOW, settings);
  }
  server_ =
      std::make_unique<LineServer>(std::make_unique<MasterEnd>(pty_.master()), keptSlave_.get());
  server_->Start();
}

SimulatedLine::~SimulatedLine() {
  Stop();
  server_.reset();
  keptSlave_.Reset();
}

void SimulatedLine::SetInstrument(std::unique_ptr<Instrument> instrument) {
  server_->SetInstrument(std::move(instrument));
}

void SimulatedLine::Stop() {
  server_->Stop();
}

}  // namespace sd::sim
