// A port that is still connecting when the opener returns it (one reached
// over the network): the channel waits for it through the console's wait,
// with keys typed meanwhile kept for the mode and Esc giving up the open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "modes/modes.h"
#include "port/device_fault.h"
#include "port/scale_port.h"
#include "shell/shell.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;
using bench::ScriptedPeer;

// The bench's device, ready only from `readyAt` on the bench's clock.
class ConnectingDevice : public SerialDevice {
 public:
  ConnectingDevice(std::unique_ptr<SerialDevice> inner, double readyAt)
      : inner_(std::move(inner)), readyAt_(readyAt) {}
  bool Settle(double now, double& wakeBy) override {
    ++settles;
    wakeBy = readyAt_;
    return now >= readyAt_;
  }
  int ReadAvailable(std::string& out, std::size_t max) override {
    return inner_->ReadAvailable(out, max);
  }
  void Write(std::string_view bytes) override { inner_->Write(bytes); }
  int PollFd() const override { return inner_->PollFd(); }
  ModemLines Lines() override { return inner_->Lines(); }
  void Close() override { inner_->Close(); }
  int settles = 0;

 private:
  std::unique_ptr<SerialDevice> inner_;
  double readyAt_;
};

class ConnectingOpener : public SerialOpener {
 public:
  ConnectingOpener(Bench& bench, double delay) : bench_(bench), delay_(delay) {}
  std::unique_ptr<SerialDevice> Open(int comPort, const LineSettings& settings) override {
    ++opens;
    return std::make_unique<ConnectingDevice>(bench_.Open(comPort, settings),
                                              bench_.now() + delay_);
  }
  int opens = 0;

 private:
  Bench& bench_;
  double delay_;
};

class NoteLog : public TrafficLog {
 public:
  void Opened(double time, std::string_view) override { events.push_back({time, "OPEN"}); }
  void Closed(double time) override { events.push_back({time, "CLOSE"}); }
  void Sent(double, std::string_view) override {}
  void Received(double, std::string_view) override {}
  void Fault(double time, int code, std::string_view) override {
    events.push_back({time, "FAULT " + std::to_string(code)});
  }
  void Note(double time, std::string_view text) override {
    events.push_back({time, std::string(text)});
  }
  std::vector<std::pair<double, std::string>> events;
};

// The whole program on the bench with COM1 connecting for `delay` seconds.
struct ConnectingRun {
  ConnectingRun(double delay, const std::vector<std::pair<double, std::string>>& keys)
      : opener(b, delay) {
    b.Attach(&peer);
    for (const auto& [at, key] : keys) b.Key(at, key);
    try {
      RunProgram(b.console(), opener, nullptr, &log, PortSettings{},
                 [this](const DeviceFault& fault) { traps.push_back(fault.code()); });
    } catch (const bench::BenchIdle&) {
    }
  }
  Bench b;
  ScriptedPeer peer;
  ConnectingOpener opener;
  NoteLog log;
  std::vector<int> traps;
};

TEST(ScalePortConnecting, KeysTypedWhileConnectingGoOutOnceTheChannelIsOpen) {
  // Enter on "Terminal Mode" at 0.1 s; the port connects for 1.5 s.
  ConnectingRun run(1.5, {{0.1, keys::kEnter}, {0.4, "A"}, {0.9, "B"}, {2.0, "C"}});
  EXPECT_EQ(run.peer.received, "ABC");
  ASSERT_GE(run.b.sent().size(), 3u);
  EXPECT_GE(run.b.sent()[0].time, 1.6) << "nothing goes out before the port is open";
  EXPECT_EQ(run.b.sent()[2].time, 2.0);
  ASSERT_FALSE(run.log.events.empty());
  EXPECT_EQ(run.log.events[0], (std::pair<double, std::string>{1.6, "OPEN"}));
  EXPECT_TRUE(run.traps.empty());
  // The screen stays alive meanwhile: the terminal mode's screen is drawn.
  EXPECT_NE(run.b.screen().Text(3).find("TERMINAL EMULATOR MODE"), std::string::npos);
}

TEST(ScalePortConnecting, EscWhileConnectingGivesUpTheOpenAndLeavesTheMode) {
  // The port would take 10 s; Esc at 0.5 s gives it up; the main menu is back.
  ConnectingRun run(
      10.0, {{0.1, keys::kEnter}, {0.3, "A"}, {0.5, keys::kEsc}, {0.8, keys::Extended(80)}});
  EXPECT_EQ(run.peer.received, "") << "the key typed before Esc goes nowhere";
  EXPECT_TRUE(run.traps.empty()) << "no error message for a connect given up";
  EXPECT_EQ(run.opener.opens, 1);
  EXPECT_LT(run.b.now(), 1.0);
  ASSERT_EQ(run.log.events.size(), 1u);
  EXPECT_EQ(run.log.events[0], (std::pair<double, std::string>{0.5, "open given up (Esc)"}));
  const Screen& s = run.b.screen();
  EXPECT_EQ(s.Text(3, 30, 22), "\xBA     MAIN MENU      \xBA");
  // Down after the return moved the highlight to the second item.
  EXPECT_EQ(s.Text(6, 32, 18), "  Remote Display  ");
  EXPECT_EQ(s.Colours(6, 32, 18), std::string(18, 'r'));
  EXPECT_EQ(s.Colours(5, 32, 18), std::string(18, 'n'));
}

}  // namespace
}  // namespace sd
