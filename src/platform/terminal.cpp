#include "platform/terminal.h"

#include <fcntl.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace sd::platform {

namespace {

// What the atexit handler gives back when the program leaves through exit()
// with the terminal still raw. The handler can reach nothing else, so this is
// the one piece of state outside any object.
struct Emergency {
  bool armed = false;
  int fd = -1;
  termios saved{};
};

Emergency& TheEmergency() {
  static Emergency emergency;
  return emergency;
}

void EmergencyRestore() {
  Emergency& emergency = TheEmergency();
  if (!emergency.armed) return;
  emergency.armed = false;
  if (!isendwin()) endwin();
  // The last resort as the process ends, when the seam's own object may be
  // gone: straight to the system.
  ::tcsetattr(emergency.fd, TCSANOW, &emergency.saved);
}

void ArmEmergency(int fd, const termios& saved) {
  static const bool registered = std::atexit(EmergencyRestore) == 0;
  (void)registered;
  TheEmergency() = Emergency{true, fd, saved};
}

// Every key reaches the program as data: no signal keys (Ctrl+C, Ctrl+Z,
// Ctrl+\), no flow control (Ctrl+S, Ctrl+Q), no literal-next (Ctrl+V), no CR
// or LF translation, no echo; a read returns as soon as one byte is there.
termios RawMode(termios settings) {
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

constexpr std::size_t kReadChunk = 4096;
constexpr int kReadsPerWake = 64;  // a flood of input cannot hold the wait for ever
constexpr double kKeyLookInterval = 0.001;
// The wait's descriptors, each in a slot of its own.
constexpr std::size_t kKeyboardSlot = 0;
constexpr std::size_t kSignalSlot = 1;
constexpr std::size_t kSerialSlot = 2;

}  // namespace

long long PollTimeout(double deadline, double now) {
  constexpr double kLongest = 1e15;  // microseconds: some thirty years
  if (deadline == kForever) return -1;
  if (deadline <= now) return 0;
  // In microseconds, rounded up (less a hair for the binary fractions of
  // decimal times), and never 0 while the deadline is ahead: that would spin.
  const double micros = std::ceil((deadline - now) * 1e6 - 1e-3);
  if (micros < 1.0) return 1;
  return micros >= kLongest ? static_cast<long long>(kLongest) : static_cast<long long>(micros);
}

long long SlackFreeTimeout(long long micros) {
  constexpr long long kExactBelow = 2000;     // microseconds: late by a few at most
  constexpr long long kTimerSlack = 50;       // the kernel's default for a process
  constexpr long long kLongestLate = 100000;  // what the kernel lets a poll be late at most
  if (micros <= kExactBelow) return micros;
  return micros - std::min(micros / 1000, kLongestLate) - kTimerSlack;
}

Terminal::Terminal(const std::string& path, System& sys) : sys_(sys) {
  inFd_ = UniqueFd(sys_, OpenRetry(sys_, path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (inFd_.valid()) {
    outFd_ = UniqueFd(sys_, OpenRetry(sys_, path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }
  if (!outFd_.valid() || sys_.GetAttr(inFd_.get(), saved_) != 0) {
    // The descriptors that did open close with their owners.
    throw std::runtime_error("cannot use the terminal " + path + ": " + std::strerror(errno));
  }
  try {
    std::vector<int> answered = EndingSignals();
    answered.insert(answered.end(), {SIGWINCH, SIGTSTP, SIGCONT});
    signals_ = std::make_unique<SignalChannel>(answered, std::vector<int>{SIGPIPE, SIGXFSZ}, sys_);
    polls_ = std::make_unique<PollSet>(sys_);
    ArmEmergency(inFd_.get(), saved_);
    // Raw before the display starts, so that ncurses takes raw as its own mode.
    if (!SetAttributes(sys_, inFd_.get(), TCSANOW, RawMode(saved_))) {
      throw std::system_error(errno, std::generic_category(), "setting raw mode");
    }
    display_ = std::make_unique<Display>(outFd_.get(), inFd_.get());
    // The modes the program runs in, as the display left them (it turns
    // off the output's newline translation).
    if (sys_.GetAttr(inFd_.get(), running_) != 0) running_ = RawMode(saved_);
    winsize size{};
    if (sys_.WindowSize(outFd_.get(), size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      display_->Resize(size.ws_row, size.ws_col);
    }
  } catch (...) {
    Restore();
    throw;
  }
}

Terminal::~Terminal() {
  Restore();
}

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  display_.reset();
  SetAttributes(sys_, inFd_.get(), TCSANOW, saved_);
  TheEmergency().armed = false;
  polls_.reset();
  signals_.reset();
  inFd_.Reset();
  outFd_.Reset();
}

double Terminal::Now() {
  return sys_.Now();
}

std::string Terminal::ReadKey() {
  if (!decoder_.HasKey() && !restored_) {
    // Between waits the keyboard is polled once a millisecond: a loop that
    // takes one serial byte a pass would otherwise make a system call a byte.
    const double now = Now();
    if (waitedSinceLook_ || now - lastLook_ >= kKeyLookInterval) {
      waitedSinceLook_ = false;
      lastLook_ = now;
      pollfd fds[2] = {{inFd_.get(), KeyboardEvents(), 0}, {signals_->PollFd(), POLLIN, 0}};
      if (PollOnce(sys_, fds, 2, 0) > 0) Take(fds[0].revents, fds[1].revents);
    }
    decoder_.Tick(now);
  }
  return decoder_.Next();
}

void Terminal::Wait(double deadline, int serialFd) {
  if (restored_) return;
  waitedSinceLook_ = true;
  const std::size_t keysBefore = decoder_.Queued();
  for (bool first = true;; first = false) {
    const double now = Now();
    decoder_.Tick(now);
    // Every way out after a poll has looked at the keyboard as of `now`: the
    // key look that follows the wait need not poll again (one poll a wake-up).
    if (!first) {
      waitedSinceLook_ = false;
      lastLook_ = now;
    }
    if (decoder_.Queued() > keysBefore) return;
    if (!first && now >= deadline) return;
    polls_->Watch(kKeyboardSlot, inFd_.get(), KeyboardEvents());
    polls_->Watch(kSignalSlot, signals_->PollFd(), POLLIN);
    polls_->Watch(kSerialSlot, serialFd, POLLIN);
    // Woken a hair early, the next pass waits the rest: the deadline is met
    // to well under a millisecond, however long the wait.
    const long long timeout =
        SlackFreeTimeout(PollTimeout(std::min(deadline, decoder_.Deadline()), now));
    const int ready = polls_->Wait(timeout);
    if (ready < 0) throw std::system_error(errno, std::generic_category(), "poll");
    if (ready == 0) continue;
    Take(polls_->Events(kKeyboardSlot), polls_->Events(kSignalSlot));
    // Received bytes, a hang-up or an error of the device: the receiver's one
    // read takes the bytes or sees the end.
    if (serialFd >= 0 && polls_->Events(kSerialSlot) != 0) {
      const double woke = Now();
      decoder_.Tick(woke);
      waitedSinceLook_ = false;
      lastLook_ = woke;
      return;
    }
  }
}

void Terminal::Show(const Screen& screen) {
  if (display_ != nullptr) display_->Show(screen);
}

void Terminal::Take(short keyboardEvents, short signalEvents) {
  if (signalEvents != 0) {
    int ending = 0;
    for (int signal : signals_->Take()) {
      if (signal == SIGTSTP) {
        Suspend();
      } else if (signal == SIGCONT) {
        Resume();
      } else if (signal == SIGWINCH) {
        winsize size{};
        if (sys_.WindowSize(outFd_.get(), size) == 0) display_->Resize(size.ws_row, size.ws_col);
      } else if (ending == 0) {
        ending = signal;
      }
    }
    if (ending != 0) throw Terminated{ending};
  }
  if ((keyboardEvents & POLLIN) != 0) {
    ReadKeyboard();
  } else if ((keyboardEvents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    HangUp();
  }
}

short Terminal::KeyboardEvents() const {
  // With the key queue full the keyboard is not read: what was typed or
  // pasted beyond it waits in the terminal's own buffer, and a hang-up is
  // still seen.
  return decoder_.Room() > 0 ? POLLIN : 0;
}

void Terminal::ReadKeyboard() {
  char buffer[kReadChunk];
  for (int i = 0; i < kReadsPerWake; ++i) {
    const std::size_t room = std::min(sizeof buffer, decoder_.Room());
    if (room == 0) return;
    const ssize_t n = ReadSome(sys_, inFd_.get(), buffer, room);
    if (n > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Now());
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      HangUp();  // end of file or an error: the terminal is gone
    }
  }
}

void Terminal::Suspend() {
  // The shell gets its terminal back as it gave it (modes, main screen,
  // cursor) before the program stops.
  display_->Suspend();
  SetAttributes(sys_, inFd_.get(), TCSADRAIN, saved_);
  signals_->ActOnDefault(SIGTSTP);
  Resume();
}

void Terminal::Resume() {
  // Whatever stopped the program (SIGTSTP above, or a SIGSTOP that left the
  // terminal as it was), the shell may have changed its modes and its screen.
  SetAttributes(sys_, inFd_.get(), TCSADRAIN, running_);
  winsize size{};
  if (sys_.WindowSize(outFd_.get(), size) != 0) size = {};
  display_->Resume(size.ws_row, size.ws_col);
}

void Terminal::HangUp() {
  throw Terminated{SIGHUP};
}

}  // namespace sd::platform
