// The virtual-time test bench: a Screen, scripted keys at given times, a
// virtual clock, and on COM1 an instrument model or a scripted peer. Every
// byte the program sends is recorded with its time. When the program would
// wait for ever with no event left (or past StopAt), the run ends.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "port/serial_device.h"
#include "program/program_state.h"
#include "sim/instrument.h"

namespace sd::bench {

struct Sent {
  double time;
  std::string bytes;
};

struct OpenRecord {
  double time;
  int comPort;
  LineSettings line;
};

// A peer that sends scripted bytes at given times and answers requests.
class ScriptedPeer : public sim::Instrument {
 public:
  // `bytes` go on the line at time `at` (paced at the line speed from there).
  void At(double at, std::string bytes);
  // Each time the program's bytes end with `request`, `reply` follows after `delay`.
  void OnRequest(std::string request, std::string reply, double delay = 0.0);

  void Receive(double now, std::string_view bytes) override;
  std::string Transmit(double now) override;
  double NextTransmit(double now) override;
  void SetLine(int baud, int bitsPerCharacter) override;

  std::string received;  // everything the program sent

 private:
  struct Pending {
    double at;
    std::string bytes;
  };
  void Schedule(double at, std::string bytes);
  std::vector<Pending> pending_;  // sorted by time
  std::vector<std::pair<std::string, std::pair<std::string, double>>> replies_;
  double charTime_ = 0.0;
  double lineFree_ = 0.0;
};

// Puts whole bursts on the line at given times, every byte of a burst at
// once, as a pseudo-terminal delivers a large write.
class BurstPeer : public sim::Instrument {
 public:
  void At(double at, std::string bytes) { bursts_.push_back({at, std::move(bytes)}); }
  // From `start`, `rate` bytes a second in pieces `piece` seconds apart.
  void Paced(double start, const std::string& bytes, double rate, double piece) {
    const auto perPiece = static_cast<std::size_t>(rate * piece);
    for (std::size_t i = 0; i < bytes.size(); i += perPiece) {
      At(start + piece * static_cast<double>(i / perPiece), bytes.substr(i, perPiece));
    }
  }
  void Receive(double, std::string_view) override {}
  std::string Transmit(double now) override {
    std::string out;
    while (next_ < bursts_.size() && bursts_[next_].at <= now) out += bursts_[next_++].bytes;
    return out;
  }
  double NextTransmit(double) override {
    return next_ < bursts_.size() ? bursts_[next_].at : sim::kNever;
  }
  void SetLine(int, int) override {}

 private:
  struct Burst {
    double at;
    std::string bytes;
  };
  std::vector<Burst> bursts_;  // in time order
  std::size_t next_ = 0;
};

class Bench : public Io, public SerialOpener {
 public:
  Bench();
  ~Bench() override;

  // `key` becomes readable at `at` seconds.
  void Key(double at, std::string key);
  // Keys one after the other from `at`, `spacing` seconds apart.
  void Keys(double at, const std::vector<std::string>& keys, double spacing = 0.05);
  // The instrument on COM1 (not owned; nullptr: nothing connected).
  void Attach(sim::Instrument* instrument) { instrument_ = instrument; }
  // The instrument each mode demonstrates, connected on the mode's choice.
  void AttachFor(Demo demo, sim::Instrument* instrument);
  // COM2 exists only when this is set.
  void SetCom2Available(bool available) { com2_ = available; }
  // From `at` on, the device reports `code` (57: line error or hang-up).
  void FailAt(double at, int code);
  // The run ends at the first wait that would pass `at`.
  void StopAt(double at) { stopAt_ = at; }
  // RunProgram starts, and restarts, from these settings (as the command line gives them).
  void StartWith(const PortSettings& settings) { start_ = settings; }

  // The whole program from start-up; returns its exit status, or nullopt
  // when the run ended idle or at StopAt.
  std::optional<int> RunProgram();
  // `body` on a fresh program state, with the start screen drawn first.
  void Run(const std::function<void(Program&)>& body);

  Console& console() { return console_; }
  Screen& screen() { return console_.screen(); }
  double now() const { return now_; }

  const std::vector<Sent>& sent() const { return sent_; }
  std::string SentBytes() const;
  const std::vector<OpenRecord>& opens() const { return opens_; }
  int closes() const { return closes_; }
  int shows() const { return shows_; }
  // Called with the time and the screen each time the display is brought up
  // to date: what the user sees, and when.
  void OnShow(std::function<void(double now, const Screen& screen)> watch) {
    onShow_ = std::move(watch);
  }
  // How often the program waited: its wake-ups.
  int waits() const { return waits_; }
  // The code of every failure the error trap handled during RunProgram.
  const std::vector<int>& traps() const { return traps_; }

  // Io
  double Now() override { return now_; }
  std::string ReadKey() override;
  void Wait(double deadline, int serialFd) override;
  void WaitHoldingLine(double deadline, int serialFd, double lineFrom) override;
  void Show(const Screen& screen) override;
  // SerialOpener
  std::unique_ptr<SerialDevice> Open(int comPort, const LineSettings& settings) override;

 private:
  class Device;
  class Switch;
  struct ScriptedKey {
    double at;
    std::string key;
  };
  double NextEvent();
  bool holdingLine_ = false;  // the wait under way does not wake for line data

  Console console_;
  double now_ = 0.0;
  double stopAt_ = 1e9;
  PortSettings start_;
  std::vector<ScriptedKey> keys_;  // sorted by time
  size_t nextKey_ = 0;
  sim::Instrument* instrument_ = nullptr;
  std::unique_ptr<Switch> switch_;
  bool com2_ = false;
  double failAt_ = sim::kNever;
  int failCode_ = 0;
  Device* device_ = nullptr;  // the open device, if any
  std::vector<Sent> sent_;
  std::vector<OpenRecord> opens_;
  int closes_ = 0;
  int shows_ = 0;
  std::function<void(double, const Screen&)> onShow_;
  int waits_ = 0;
  std::vector<int> traps_;
  int stalls_ = 0;
};

// Thrown out of the bench's wait to end a run.
struct BenchIdle {};

}  // namespace sd::bench
