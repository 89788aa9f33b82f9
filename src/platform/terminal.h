// Terminal: the program's console on a real terminal. It puts the terminal in
// raw mode (no signal keys, no flow control, no CR translation, no echo), so
// that every key, Ctrl+C, Ctrl+S and Ctrl+Q included, reaches the program as
// data; reads the keys itself and decodes them; shows the Screen through the
// Display; and waits in one epoll set (PollSet) on the keyboard, the serial
// device and the signals' descriptor. Every signal whose default would end the process
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, ...), and the terminal
// going away, end the wait with Terminated; SIGPIPE is ignored. SIGTSTP
// (kill -TSTP; Ctrl+Z is a key) gives the terminal back before the program
// stops, and SIGCONT takes it over again and redraws. The terminal is given
// back as it was found on every way out: Restore(), the destructor, and
// exit() through an atexit handler. One Terminal at a time.
#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>

#include "console/io.h"
#include "console/key_decoder.h"
#include "platform/display.h"
#include "platform/poll_set.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/unique_fd.h"

namespace sd::platform {

// The poll time-out in microseconds that reaches `deadline` from `now`: -1
// for kForever, 0 only when the deadline has passed, otherwise rounded up so
// the wait never wakes before it.
long long PollTimeout(double deadline, double now);

// The part of a poll() time-out of `micros` to ask for so that the wait does
// not end late: Linux may let a poll expire a thousandth of its time-out late
// (up to 0.1 s) plus the timer slack, so a long wait asks for that much less
// and the wait's next pass, a short one, takes it to the deadline. A short
// time-out is asked for whole; -1 (none) stays -1.
long long SlackFreeTimeout(long long micros);

class Terminal : public Io {
 public:
  // Takes over the terminal at `path` (the controlling terminal by default).
  // Throws std::runtime_error when it is not a terminal or cannot be driven.
  explicit Terminal(const std::string& path = "/dev/tty", System& sys = RealSystem());
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  double Now() override;
  std::string ReadKey() override;
  // Ends at the deadline, on a key decoded during the wait, on any event of
  // `serialFd`, or with Terminated. Keys already waiting do not end it (the
  // caller reads them first), so a pause with keys typed ahead cannot spin.
  void Wait(double deadline, int serialFd) override;
  void Show(const Screen& screen) override;

  // Leaves the display and gives the terminal its settings back. Safe to repeat.
  void Restore();

 private:
  // Reads what the keyboard sent and takes the signals, as `ready` says.
  void Take(short keyboardEvents, short signalEvents);
  // POLLIN while the key queue has room, nothing (hang-ups only) when full.
  short KeyboardEvents() const;
  void ReadKeyboard();
  // SIGTSTP: gives the terminal back, stops, and takes it over again.
  void Suspend();
  // SIGCONT, or back from Suspend(): raw mode and the whole screen again.
  void Resume();
  void HangUp();

  System& sys_;
  UniqueFd inFd_;   // non-blocking: the keys
  UniqueFd outFd_;  // blocking: the display's output
  termios saved_{};
  termios running_{};  // the program's own modes, taken again after a stop
  bool restored_ = false;
  std::unique_ptr<SignalChannel> signals_;
  std::unique_ptr<PollSet> polls_;  // the wait's descriptors, registered once
  std::unique_ptr<Display> display_;
  KeyDecoder decoder_;
  double lastLook_ = 0;  // when ReadKey last polled the keyboard
  bool waitedSinceLook_ = true;
};

}  // namespace sd::platform
