/*
 * Checks what a device fault leaves on the screen, what becomes of keys typed meanwhile, and how
 * the program starts over. Keys, faults and the stop time are scripted on the bench before Run,
 * and the screen is then read as it stood at the stop. FailInAMode takes a fault straight to the
 * trap, while ChooseCom2ThenOpen gets there through the setup mode and then repeats the restart by
 * hand.
 */
#include "shell/error_trap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/keys.h"
#include "modes/setup/setup_mode.h"
#include "port/device_fault.h"
#include "shell/shell.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;

constexpr double kFailAt = 1.0;
const std::string kBlank(80, ' ');

// Opens the channel, waits on it like a mode does, and hands the fault the
// device reports at kFailAt to the trap.
void FailInAMode(Program& p) {
  p.port.Open(p.state.OpenSpec);
  try {
    // The loop has no exit of its own: only a DeviceFault leads on to the trap. Open stands
    // outside the try, so a fault thrown there would pass the trap by.
    for (;;) {
      if (p.port.Count() > 0) p.port.Read(1);
      p.console.Wait(kForever);
    }
  } catch (const DeviceFault& fault) {
    ErrorTrap(p, fault.code());
  }
}

// A full 80-column row with the text starting at the given column, counted from 1. "DEVICE
// TIMEOUT" at column 1 is 14 characters and gets 66 blanks behind it. Text that runs past column
// 80 would make the unsigned subtraction wrap.
std::string Padded(const std::string& text, int column = 1) {
  std::string row = std::string(static_cast<size_t>(column - 1), ' ') + text;
  return row + std::string(80 - row.size(), ' ');
}

struct TrapCase {
  int code;
  std::map<int, std::string> rows;  // every other row is blank
};

TEST(ErrorTrap, ShowsTheMessageOfItsCodeOnAnOtherwiseBlankScreenDuringThePause) {
  // 36 is the width of the text between the side bars, its leading blank included, so with the
  // corners the box fills columns 22 to 59.
  const std::string bar(36, '\xCD');
  const TrapCase cases[] = {
      {kDeviceTimeout, {{13, Padded("DEVICE TIMEOUT")}}},
      {kDeviceFault, {{13, Padded("DEVICE FAULT;")}}},
      {kDeviceIoError, {{13, Padded("CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR")}}},
      {kDeviceUnavailable, {{13, Padded("CAN'T OPEN COM PORT")}}},
      {kBufferOverflow,
       {{13, Padded("\xC9" + bar + "\xBB", 22)},
        {14, Padded("\xBA COMMUNICATION BUFFER OVERFLOW ERROR\xBA", 22)},
        {15, Padded("\xC8" + bar + "\xBC", 22)}}},
      {kBadOpenString, {}},
      {52, {}},
  };
  for (const TrapCase& c : cases) {
    Bench b;
    b.FailAt(kFailAt, c.code);
    // 1.9 s after the fault is still inside the two-second pause, so the message has not yet been
    // cleared.
    b.StopAt(kFailAt + 1.9);
    b.Run(FailInAMode);
    // FailInAMode never closes the channel itself, so the one close counted comes from the
    // handling of the fault, also for codes that show no message.
    EXPECT_EQ(b.closes(), 1) << c.code;
    for (int row = 1; row <= 25; ++row) {
      const auto it = c.rows.find(row);
      EXPECT_EQ(b.screen().Text(row), it == c.rows.end() ? kBlank : it->second)
          << "code " << c.code << " row " << row;
      EXPECT_EQ(b.screen().Colours(row), std::string(80, 'n')) << c.code << " row " << row;
    }
  }
}

TEST(ErrorTrap, PausesTwoSecondsThatNoKeyShortensAndDropsTheKeysTypedMeanwhile) {
  Bench b;
  b.FailAt(kFailAt, kDeviceIoError);
  b.Key(kFailAt + 0.1, keys::kEsc);
  b.Key(kFailAt + 1.0, keys::kEnter);
  // The last key inside the pause, 10 ms before its end; the "x" at 2.5 s is the first one after
  // it.
  b.Key(kFailAt + 1.99, "y");
  b.Key(kFailAt + 2.5, "x");
  double trapEnded = 0;
  std::string nextKey;
  double nextKeyAt = 0;
  b.Run([&](Program& p) {
    FailInAMode(p);
    trapEnded = b.now();
    nextKey = p.console.WaitKey();
    nextKeyAt = b.now();
  });
  EXPECT_DOUBLE_EQ(trapEnded, kFailAt + 2.0);
  // Had the trap left earlier keys queued, WaitKey would return the Esc at once instead of waiting
  // for the "x".
  EXPECT_EQ(nextKey, "x");
  EXPECT_DOUBLE_EQ(nextKeyAt, kFailAt + 2.5);
}

// COM2 chosen in the setup mode on a machine without it, then a mode opens
// the channel; after the trap the program starts again from the defaults.
void ChooseCom2ThenOpen(Bench& b) {
  // Setup menu: Up to "Com Port", Enter; Down to "Com 2", Enter; Esc.
  b.Keys(0.1, {keys::kUp, keys::kEnter, keys::kDown, keys::kEnter, keys::kEsc});
  b.Run([&](Program& p) {
    SetupMode(p);
    try {
      p.port.Close();
      p.port.Open(p.state.OpenSpec);  // what every mode does on entry
    } catch (const DeviceFault& fault) {
      ErrorTrap(p, fault.code());
    }
    // The new state drops the choice of COM2, while console, port and instruments are carried
    // over.
    ProgramState fresh;  // the restart
    Program again{p.console, p.port, fresh, p.instruments};
    StartUp(again);
    MainLoop(again);
  });
}

constexpr double kTrapAt = 0.1 + 5 * 0.05;  // when the Esc leaves the setup mode

TEST(ErrorTrap, AMissingCom2ShowsCantOpenThenTheProgramStartsAgainOnCom1) {
  {
    Bench b;
    b.StopAt(kTrapAt + 1.0);
    ChooseCom2ThenOpen(b);
    EXPECT_TRUE(b.opens().empty());
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(b.screen().Text(row), row == 13 ? Padded("CAN'T OPEN COM PORT") : kBlank) << row;
    }
  }
  {
    Bench b;
    // Half a second after the pause ends, so the restarted main menu is up.
    b.StopAt(kTrapAt + 2.5);
    ChooseCom2ThenOpen(b);
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
    EXPECT_EQ(s.Text(25, 15, 55), "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ");
    EXPECT_EQ(s.Text(13), kBlank);
    EXPECT_EQ(s.Text(5, 32, 18), "  Terminal Mode   ");
    EXPECT_EQ(s.Colours(5, 30, 22), "nn" + std::string(18, 'r') + "nn");
  }
  {
    Bench b;
    const double restarted = kTrapAt + 2.0;
    // Five Downs go from the first item to the sixth, Setup Mode. Its menu opens on Baud Rate, not
    // on the Com Port item used before the fault.
    b.Keys(restarted + 0.5,
           {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter});
    b.StopAt(restarted + 1.5);
    ChooseCom2ThenOpen(b);
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(12, 27, 18), "    Baud Rate     ");
    EXPECT_EQ(s.Colours(12, 25, 22), "nn" + std::string(18, 'r') + "nn");
    EXPECT_EQ(s.Text(25, 15, 55), "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ");
  }
}

}  // namespace
}  // namespace sd
