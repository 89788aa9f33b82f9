// Serving a simulated instrument on a line from a thread of its own.
//
// LineServer moves bytes between a device and an instrument on the
// monotonic clock: what arrives goes to the instrument's Receive, what the
// instrument transmits goes out when it is due. SimulatedLine puts one on a
// new pseudo-terminal whose slave path the program opens as its port; it
// keeps its own handle on the slave, so the program's close is not a hang-up,
// and reads the line speed the program set from the slave's settings.
#pragma once

#include <termios.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pty.h"
#include "platform/unique_fd.h"
#include "port/serial_device.h"
#include "sim/instrument.h"

namespace sd::sim {

// The line as its termios settings describe it: baud rate and bits a
// character (start, data, parity, stop). A pseudo-terminal reports 8 data
// bits and no parity whatever was asked, so 7E1 and 8N1 both count 10.
struct LineSpeed {
  int baud = 9600;
  int bitsPerCharacter = 10;
  bool operator==(const LineSpeed&) const = default;
};
LineSpeed SpeedOf(const termios& settings);

// Appends up to `max` bytes waiting on the instrument's end `fd` without
// blocking: 0, or kDeviceIoError once the other side has gone.
int ReadWaiting(int fd, std::string& out, std::size_t max);

class LineServer {
 public:
  // `device` carries the bytes; `settingsFd` (-1: none) is read for the
  // line speed the other side sets.
  LineServer(std::unique_ptr<SerialDevice> device, int settingsFd);
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // Safe from any thread; the new instrument is told the current line speed.
  void SetInstrument(std::unique_ptr<Instrument> instrument);
  // The line speed when there are no settings to read it from (a real port
  // this side opened itself).
  void SetLineSpeed(const LineSpeed& speed);
  // Called once, from the serving thread, when the line has gone (its
  // device hung up or failed) and the server has ended, with the device's
  // reason. Set it before Start.
  void OnLineGone(std::function<void(const std::string& reason)> gone);
  void Start();
  void Stop();  // wakes the thread and waits for it; idempotent

 private:
  void Serve();
  void Gone(std::string reason);
  void Wake();
  void FollowLineSpeed();

  std::unique_ptr<SerialDevice> device_;
  int settingsFd_;
  platform::UniqueFd wakeFd_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards instrument_ and speed_
  std::unique_ptr<Instrument> instrument_;
  LineSpeed speed_;
  bool speedKnown_ = false;
  double epoch_ = 0;  // when the instrument was set: its time 0
  std::function<void(const std::string&)> gone_;
  std::thread thread_;
};

class SimulatedLine {
 public:
  // Creates the pseudo-terminal and starts serving at once, with no
  // instrument on the line until one is set.
  SimulatedLine();
  ~SimulatedLine();
  SimulatedLine(const SimulatedLine&) = delete;
  SimulatedLine& operator=(const SimulatedLine&) = delete;

  // The path the program opens as its port.
  const std::string& SlavePath() const { return pty_.slavePath(); }
  void SetInstrument(std::unique_ptr<Instrument> instrument);
  void Stop();

 private:
  platform::Pty pty_;
  platform::UniqueFd keptSlave_;
  std::unique_ptr<LineServer> server_;
};

}  // namespace sd::sim
