// The host demo on the bench: a scripted 3160 host port on COM1 (9600,E,7,1),
// the main menu's keys into the mode, and the frame texts the tests expect.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "tests/bench/bench.h"

namespace sd::hosttest {

using bench::Bench;
using bench::ScriptedPeer;

// One character at 9600 baud with 7 data bits, parity and a stop bit.
inline constexpr double kChar = 10.0 / 9600;
inline constexpr double kTimeTolerance = 1e-9;
// The main menu keys of EnterHostDemo end here; the host menu is up.
inline constexpr double kInHost = 0.3;

inline const std::string kStx = "\x02";

// The requests at address 2.
inline std::string Request(const std::string& body) {
  return "\x02"
         "2" +
         body + "\r";
}

// A response as the 3160 frames it: STX, the address, the text, CR.
inline std::string Answer(const std::string& text) {
  return Request(text);
}

// When the CR of `reply`, sent `delay` after a request that went out at `sentAt`, is in.
inline double ReplyDone(double sentAt, double delay, const std::string& reply) {
  return sentAt + delay + static_cast<double>(reply.size()) * kChar;
}

// left, fill repeated `count` times, right.
inline std::string Line(char left, char fill, int count, char right) {
  return std::string(1, left) + std::string(static_cast<size_t>(count), fill) +
         std::string(1, right);
}
inline std::string Top(int inner) {
  return Line('\xC9', '\xCD', inner, '\xBB');
}
inline std::string Bottom(int inner) {
  return Line('\xC8', '\xCD', inner, '\xBC');
}
inline std::string Body(const std::string& text) {
  return "\xBA" + text + "\xBA";
}
inline std::string Blank(int count = 80) {
  return std::string(static_cast<size_t>(count), ' ');
}

inline const std::string kTimeOut = "Time Out Waiting For Response";
// In the monitor, whose own pauses have passed by a time-out's end, the host
// pause passes after a time-out, for a late answer to arrive and be dropped,
// before the next request.
inline constexpr double kLateAnswerPause = 0.2;

class HostBench : public ::testing::Test {
 protected:
  void SetUp() override { b.Attach(&peer); }

  // Down four times and Enter in the main menu, from 0.1 to kInHost.
  void EnterHostDemo() {
    b.Keys(0.1, {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter});
  }
  // In a menu whose highlight stands on `from`, moves down to `to` and
  // presses Enter, keys 0.05 s apart from `at`; returns the time of Enter.
  double Choose(double at, int from, int to) {
    std::vector<std::string> keys(static_cast<size_t>(to - from), keys::kDown);
    keys.push_back(keys::kEnter);
    b.Keys(at, keys);
    return at + 0.05 * (to - from);
  }
  // Into the host demo and straight on to host menu item `item` at 0.4
  // onwards; returns the time the item is chosen.
  double StartAction(int item) {
    EnterHostDemo();
    return Choose(0.4, 1, item);
  }

  // Expects the writes from `first` on to be `requests` at `times`, and nothing after.
  void ExpectRequests(size_t first, const std::vector<std::string>& requests,
                      const std::vector<double>& times) {
    const auto& sent = b.sent();
    ASSERT_EQ(sent.size(), first + requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(sent[first + i].bytes, requests[i]) << "request " << i;
      EXPECT_NEAR(sent[first + i].time, times[i], kTimeTolerance) << "request " << i;
    }
  }

  // Rows `from` to `to` are blank.
  void ExpectBlankRows(int from, int to) {
    for (int r = from; r <= to; ++r) EXPECT_EQ(b.screen().Text(r), Blank()) << "row " << r;
  }

  // The text `text` stands centred on row `row` from `column`, nothing else on the row.
  void ExpectRow(int row, int column, const std::string& text) {
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(row, 1, column - 1), Blank(column - 1)) << "row " << row;
    EXPECT_EQ(s.Text(row, column, static_cast<int>(text.size())), text) << "row " << row;
    const int end = column + static_cast<int>(text.size());
    if (end <= 80) {
      EXPECT_EQ(s.Text(row, end), Blank(81 - end)) << "row " << row;
    }
  }

  // The host menu (rows 3 to 13, columns 22 to 43) highlights `item`.
  void ExpectHostHighlight(int item) {
    for (int i = 1; i <= 7; ++i) {
      const char want = i == item ? 'r' : 'n';
      EXPECT_EQ(b.screen().Colours(5 + i, 24, 18), std::string(18, want)) << "item " << i;
    }
    EXPECT_EQ(b.screen().Text(4, 22, 22), "\xBA   3160 HOST DEMO   \xBA");
  }

  Bench b;
  ScriptedPeer peer;
};

}  // namespace sd::hosttest
