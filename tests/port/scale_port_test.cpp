/*
 * Drives ScalePort through a simulated bench with a virtual clock: opening from a string, reading
 * lines and counted bytes, writing, queueing, faults and modem line time-outs. Most tests attach
 * an instrument with bytes scheduled at set times, run a small program on the bench, and compare
 * what was read, sent or raised, and when. Waiting costs virtual time only, so end times can be
 * checked to a nanosecond. Reads end on silence, which makes the order of Open, Pause and the
 * reads part of each case.
 */
#include "port/scale_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "port/device_fault.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;
using bench::ScriptedPeer;
using namespace std::string_literals;

// CS, DS and CD without numbers set no time-outs, so neither opening nor writing waits for a modem
// line.
constexpr const char* kDefault = "COM1:9600,E,7,1,CS,DS,CD";
constexpr const char* kWithLf = "COM1:9600,E,7,1,CS,DS,CD,LF";
// Ten bits: a start bit, seven data bits, parity and one stop bit, about 1.04 ms.
constexpr double kCharTime = 10.0 / 9600;  // 7E1 at 9600 baud

// The code of the DeviceFault `body` raises; 0 when it raises none.
template <typename Body>
int FaultOf(Body body) {
  // Only DeviceFault is turned into a code; any other exception passes on to the caller.
  try {
    body();
  } catch (const DeviceFault& fault) {
    return fault.code();
  }
  return 0;
}

// A line is complete when a CR ended it, and incomplete when silence did.
struct LineCase {
  const char* name;
  std::string bytes;  // what the instrument sends from 0.1 s
  std::vector<LineRead> lines;
};

TEST(ScalePortReadLine, TakesBytesUpToTheEndingCr) {
  // An LF protects the CR right after it: in "A\n\rB\r" the first CR is text and the second ends
  // the line. This holds across lines too, as an LF that follows an ending CR opens the next line
  // and keeps the CR behind it.
  const LineCase cases[] = {
      {"plain", "12.5 kg\r", {{"12.5 kg", true}}},
      {"NUL dropped", "A\0B\0\r"s, {{"AB", true}}},
      {"LF kept in the line", "A\nB\r", {{"A\nB", true}}},
      {"CR after an LF goes on", "A\n\rB\r", {{"A\n\rB", true}}},
      {"LF after the CR starts the next line", "A\r\nB\r", {{"A", true}, {"\nB", true}}},
      {"that LF keeps the next CR in", "A\r\n\rB\r", {{"A", true}, {"\n\rB", true}}},
      {"two lines", "S1\rS2\r", {{"S1", true}, {"S2", true}}},
      {"empty line", "\rX\r", {{"", true}, {"X", true}}},
      {"no CR", "AB", {{"AB", false}}},
  };
  for (const LineCase& c : cases) {
    Bench b;
    ScriptedPeer peer;
    peer.At(0.1, c.bytes);
    b.Attach(&peer);
    std::vector<LineRead> got;
    b.Run([&](Program& p) {
      p.port.Open(kDefault);
      // Reads exactly as many lines as expected; one more call would only wait out the silence.
      for (size_t i = 0; i < c.lines.size(); ++i) got.push_back(p.port.ReadLine());
    });
    ASSERT_EQ(got.size(), c.lines.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i].text) << c.name << " line " << i;
      EXPECT_EQ(got[i].complete, c.lines[i].complete) << c.name << " line " << i;
    }
  }
}

struct SilenceCase {
  double gap;  // seconds between "AB" and "C\r"
  std::vector<LineRead> lines;
};

// The second is counted from the last byte, not from the start of the line. With a gap of 0.9 s
// the C arrives in time and the line goes on. With 1.1 s the first read ends at 1.102 s with "AB",
// and the C, complete at 1.202 s, belongs to the next read.
TEST(ScalePortReadLine, EndsIncompleteAfterOneSecondWithoutAByte) {
  const SilenceCase cases[] = {
      {0.9, {{"ABC", true}}},
      {1.1, {{"AB", false}, {"C", true}}},
  };
  for (const SilenceCase& c : cases) {
    Bench b;
    ScriptedPeer peer;
    peer.At(0.1, "AB");
    const double lastOfAb = 0.1 + 2 * kCharTime;
    // The peer's time is when sending starts, and a byte is there one character time later, hence
    // the subtraction.
    peer.At(lastOfAb + c.gap - kCharTime, "C\r");  // 'C' complete `gap` after 'B'
    b.Attach(&peer);
    std::vector<LineRead> got;
    std::vector<double> ended;
    b.Run([&](Program& p) {
      p.port.Open(kDefault);
      for (size_t i = 0; i < c.lines.size(); ++i) {
        got.push_back(p.port.ReadLine());
        ended.push_back(b.now());
      }
    });
    ASSERT_EQ(got.size(), c.lines.size()) << c.gap;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i].text) << c.gap;
      EXPECT_EQ(got[i].complete, c.lines[i].complete) << c.gap;
    }
    // Only the case cut off by silence has an end time worth checking; the other ends with its CR.
    if (!c.lines[0].complete) {
      EXPECT_NEAR(ended[0], lastOfAb + 1.0, 1e-9);
    }
  }
}

// A line already queued is taken whole, exactly as ReadLine reads it; a line
// whose end has not arrived is left queued for ReadLine to wait for.
TEST(ScalePortReadLine, QueuedLineTakenAsReadLineReadsIt) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t maxBytes;
  };
  // Bounds of 4 are there to be reached, while 64 is longer than any line in its row.
  const Case cases[] = {
      {"lines, NULs and LFs", "12.5\0 kg\rA\nB\rA\n\rB\r\nX\r\n\rY\r"s, 64},
      {"empty lines", "\r\rZ\r", 64},
      {"longer than the bound", "ABCDEFGHIJ\rKL\r", 4},
      {"as long as the bound", "ABCD\rEF\r", 4},
      {"NULs count towards the bound", "\0\0\0\0\0\0AB\r"s, 4},
      {"the last line not ended", "AB\rCD", 64},
  };
  for (const Case& c : cases) {
    std::vector<LineRead> queued, read;
    std::string left;
    // The queue pass must come first, because the second pass reads as many lines as the first one
    // took. Each pass has its own bench, so both start from the same bytes at the same time.
    for (const bool fromQueue : {true, false}) {
      Bench b;
      ScriptedPeer peer;
      peer.At(0.1, c.bytes);
      b.Attach(&peer);
      b.Run([&](Program& p) {
        p.port.Open(kDefault);
        p.console.Pause(0.5);  // every byte queued
        if (fromQueue) {
          // TakeQueuedLine returns false once no whole line is left, which ends the loop.
          for (LineRead line; p.port.TakeQueuedLine(line, c.maxBytes);) queued.push_back(line);
          left = std::string(p.port.Waiting(b.now()));
        } else {
          while (read.size() < queued.size()) read.push_back(p.port.ReadLine(c.maxBytes));
        }
      });
    }
    // Without this, two empty results would compare equal and the case would prove nothing.
    EXPECT_FALSE(queued.empty()) << c.name;
    ASSERT_EQ(queued.size(), read.size()) << c.name;
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(queued[i].text, read[i].text) << c.name << " " << i;
      EXPECT_EQ(queued[i].complete, read[i].complete) << c.name << " " << i;
    }
    // What follows the last CR must still be queued: for "AB\rCD" the CR is at 2 and "CD" is left.
    // The other rows end in a CR and leave nothing.
    const std::size_t end = c.bytes.rfind('\r');
    EXPECT_EQ(left, c.maxBytes == 64 ? c.bytes.substr(end + 1) : "") << c.name;
  }
}

TEST(ScalePortRead, TakesNBytesAndStopsWhenTheLineFallsSilent) {
  Bench b;
  ScriptedPeer peer;
  // The literal is split because a hex escape takes every hex digit after it, so "\x0212345" would
  // be one oversized character.
  peer.At(0.1,
          "\x02"
          "12345\r");
  b.Attach(&peer);
  std::string first, rest;
  b.Run([&](Program& p) {
    p.port.Open(kDefault);
    first = p.port.Read(3);
    // Read counts bytes and does not stop at a CR. It asks for ten, gets the four that remain, and
    // returns after a second of silence.
    rest = p.port.Read(10);
  });
  EXPECT_EQ(first,
            "\x02"
            "12");
  EXPECT_EQ(rest, "345\r");
  // Seven bytes take 7.3 ms from 0.1 s, so the second read ends at about 1.107 s.
  EXPECT_NEAR(b.now(), 0.1 + 7 * kCharTime + 1.0, 1e-9);
}

struct WriteCase {
  const char* openString;
  bool asLine;
  std::string text;
  std::string onTheLine;
};

TEST(ScalePortWrite, SendsTheTextWithAnLfAfterEveryCrUnderTheLfOption) {
  // The LF is added even where the text already has one, so "\r\n" goes out as "\r\n\n". WriteLine
  // adds its CR first and the LF option then applies to that CR too, giving "\r\n"; an empty line
  // is a lone CR.
  const WriteCase cases[] = {
      {kDefault, false, "T", "T"},
      {kDefault, false, "A\rB\r", "A\rB\r"},
      {kDefault, false,
       "\x02"
       "2W\r",
       "\x02"
       "2W\r"},
      {kWithLf, false, "A\rB", "A\r\nB"},
      {kWithLf, false, "\r\n", "\r\n\n"},
      {kWithLf, false, "\n", "\n"},
      {kDefault, true, "S1 100", "S1 100\r"},
      {kWithLf, true, "S1 100", "S1 100\r\n"},
      {kDefault, true, "", "\r"},
  };
  for (const WriteCase& c : cases) {
    Bench b;
    b.Run([&](Program& p) {
      p.port.Open(c.openString);
      if (c.asLine) {
        p.port.WriteLine(c.text);
      } else {
        p.port.Write(c.text);
      }
    });
    EXPECT_EQ(b.SentBytes(), c.onTheLine) << c.openString << " " << c.text;
  }
}

// An instrument that puts a whole block on the line at one moment, as a
// burst that arrived while the program looked elsewhere.
class Burst : public sim::Instrument {
 public:
  Burst(double at, std::string bytes) : at_(at), bytes_(std::move(bytes)) {}
  void Receive(double, std::string_view) override {}
  std::string Transmit(double now) override {
    if (now < at_) return "";
    // The exchange hands the block over once and leaves bytes_ empty, which also makes
    // NextTransmit report kNever from then on.
    return std::exchange(bytes_, std::string());
  }
  double NextTransmit(double) override { return bytes_.empty() ? sim::kNever : at_; }
  // The settings are ignored: the block is not paced by the baud rate.
  void SetLine(int, int) override {}

 private:
  double at_;
  std::string bytes_;
};

// A burst larger than the queue loses nothing: the queue takes what fits and
// the rest waits in the device until the queue has room again.
TEST(ScalePortQueue, ABurstOfAnySizeIsHeldWholeAndReadInOrder) {
  // The sizes just fill the queue, exceed it by one byte, and need it refilled several times.
  const size_t sizes[] = {ScalePort::kQueueCapacity, ScalePort::kQueueCapacity + 1,
                          3 * ScalePort::kQueueCapacity + 17};
  for (const size_t size : sizes) {
    std::string bytes(size, 'x');
    // A letter every 97 bytes makes lost or swapped stretches visible among the x's. Since 97
    // leaves 19 when divided by 26, neighbouring marks differ: A, T, M and so on.
    for (size_t i = 0; i < size; i += 97) bytes[i] = static_cast<char>('A' + i % 26);
    Bench b;
    Burst burst(0.1, bytes);
    b.Attach(&burst);
    // FaultOf gives 0 for no fault, so -1 remains only if the body was never reached.
    int fault = -1;
    size_t count = 0;
    std::string read;
    b.Run([&](Program& p) {
      p.port.Open(kDefault);
      p.console.Pause(0.5);  // a menu leaves the channel unread
      fault = FaultOf([&] {
        count = p.port.Count();
        read = p.port.Read(size);
      });
    });
    EXPECT_EQ(fault, 0) << size;
    // Count reports the queue alone, not what still waits in the device; the Read after it must
    // fetch both.
    EXPECT_EQ(count, std::min(size, ScalePort::kQueueCapacity)) << size;
    EXPECT_EQ(read, bytes) << size;
  }
}

struct LatchCase {
  const char* name;
  int code;  // what the device reports (Bench::FailAt): 57 a line error, 69 bytes lost
  bool closeFirst;
  int raised;  // what the next test of the channel raises
};

TEST(ScalePortFaults, ABackgroundFaultIsRaisedByTheNextTestAndForgottenByClose) {
  const LatchCase cases[] = {
      {"line error raised", kDeviceIoError, false, kDeviceIoError},
      {"line error forgotten", kDeviceIoError, true, 0},
      {"bytes lost raised", kBufferOverflow, false, kBufferOverflow},
      {"bytes lost forgotten", kBufferOverflow, true, 0},
  };
  // The burst at 0.1 s and the fault at 0.3 s both fall inside the ten-second pause, so the fault
  // is latched with no call there to raise it.
  for (const LatchCase& c : cases) {
    Bench b;
    Burst burst(0.1, "AB");
    b.FailAt(0.3, c.code);
    b.Attach(&burst);
    int raised = -1;
    size_t count = 99;
    b.Run([&](Program& p) {
      p.port.Open(kDefault);
      p.console.Pause(10.0);
      // Writing is no test of the receive side: the byte still goes out.
      p.port.Write("W");
      // Closing drops the latched fault together with the queue. Count on the closed port then
      // returns 0 without raising, where it would otherwise have raised the stored code.
      if (c.closeFirst) p.port.Close();
      raised = FaultOf([&] { count = p.port.Count(); });
    });
    EXPECT_EQ(raised, c.raised) << c.name;
    EXPECT_EQ(b.SentBytes(), "W") << c.name;
    if (c.raised == 0) {
      EXPECT_EQ(count, 0u) << c.name;  // the queue went with the close
    }
  }
}

// At 0.2 s both bytes are queued and the fault has not happened, so Count succeeds. ReadLine is
// then waiting for a CR when the fault comes at 0.5 s, and raises it well before the silence could
// end the line as incomplete.
TEST(ScalePortFaults, TheBytesBeforeALineErrorAreQueuedButTheTestRaises) {
  Bench b;
  ScriptedPeer peer;
  peer.At(0.1, "AB");
  b.FailAt(0.5, kDeviceIoError);
  b.Attach(&peer);
  size_t before = 0;
  int raised = 0;
  b.Run([&](Program& p) {
    p.port.Open(kDefault);
    p.console.Pause(0.2);
    before = p.port.Count();
    raised = FaultOf([&] { p.port.ReadLine(); });
  });
  EXPECT_EQ(before, 2u);
  EXPECT_EQ(raised, kDeviceIoError);
}

struct OpenCase {
  const char* openString;
  int fault;
  size_t opened;  // devices the bench opened
};

TEST(ScalePortOpen, RefusesBadStringsAndMissingPorts) {
  // The fault tells the two refusals apart: a string that does not parse gives kBadOpenString,
  // while a well-formed one naming a port the bench lacks gives kDeviceUnavailable. Neither leaves
  // an opened device.
  const OpenCase cases[] = {
      {kDefault, 0, 1},
      {"COM1:9600,N,8,1,CS,DS,CD", 0, 1},
      {"COM1:9600,E,8,1,CS,DS,CD", kBadOpenString, 0},
      {"COM1:9600,O,8,1,CS,DS,CD", kBadOpenString, 0},
      {"COM1:9600,E,7,1,XX", kBadOpenString, 0},
      {"COM2:9600,E,7,1,CS,DS,CD", kDeviceUnavailable, 0},
  };
  for (const OpenCase& c : cases) {
    Bench b;
    int fault = -1;
    b.Run([&](Program& p) { fault = FaultOf([&] { p.port.Open(c.openString); }); });
    EXPECT_EQ(fault, c.fault) << c.openString;
    EXPECT_EQ(b.opens().size(), c.opened) << c.openString;
  }
}

TEST(ScalePortOpen, OpensWithTheSettingsOfTheString) {
  Bench b;
  b.Run([&](Program& p) { p.port.Open("COM1:300,O,7,2,CS,DS,CD"); });
  ASSERT_EQ(b.opens().size(), 1u);
  EXPECT_EQ(b.opens()[0].comPort, 1);
  EXPECT_EQ(b.opens()[0].line, (LineSettings{300, 'O', 7, 2}));
}

// A device whose modem lines are all inactive, on the bench's virtual clock.
class DeadLines : public SerialOpener {
 public:
  // The returned handle refers back to this opener to record what was sent, so the opener must
  // outlive the device.
  std::unique_ptr<SerialDevice> Open(int, const LineSettings&) override {
    struct Handle : SerialDevice {
      explicit Handle(DeadLines& d) : d(d) {}
      int ReadAvailable(std::string&, std::size_t) override { return 0; }
      void Write(std::string_view bytes) override { d.sent += bytes; }
      // There is no descriptor to wait on, so only the virtual clock moves a wait forward.
      int PollFd() const override { return -1; }
      ModemLines Lines() override { return {}; }
      void Close() override {}
      DeadLines& d;
    };
    return std::make_unique<Handle>(*this);
  }
  std::string sent;
};

// A fault of 0 means none was raised, and faultAt is then 0 because nothing had to wait.
struct HandshakeCase {
  const char* openString;
  int openFault;
  int writeFault;
  double faultAt;  // when the time-out is raised
};

TEST(ScalePortHandshake, AnInactiveLineWithATimeOutRaises24WhenItRunsOut) {
  // DS and CD are waited for in Open, CS in Write, each for its own number of milliseconds: DS250
  // raises at 0.25 s. In the last row the later bare CS cancels CS300, so the write goes out at
  // once although the line is inactive.
  const HandshakeCase cases[] = {
      {"COM1:9600,E,7,1,CS,DS,CD", 0, 0, 0.0},
      {"COM1:9600,E,7,1,CS,DS250,CD", kDeviceTimeout, 0, 0.25},
      {"COM1:9600,E,7,1,CS,DS,CD100", kDeviceTimeout, 0, 0.1},
      {"COM1:9600,E,7,1,CS300,DS,CD", 0, kDeviceTimeout, 0.3},
      {"COM1:9600,E,7,1,CS300,DS,CD,CS", 0, 0, 0.0},
  };
  for (const HandshakeCase& c : cases) {
    Bench b;
    DeadLines lines;
    // Built after `lines` and so destroyed before it, which keeps the opener alive for as long as
    // the port may hold its device.
    ScalePort port(lines, b.console());
    const int openFault = FaultOf([&] { port.Open(c.openString); });
    int writeFault = 0;
    // The write is tried only on an open port, so a failed open leaves writeFault at 0.
    if (openFault == 0) writeFault = FaultOf([&] { port.Write("P"); });
    EXPECT_EQ(openFault, c.openFault) << c.openString;
    EXPECT_EQ(writeFault, c.writeFault) << c.openString;
    EXPECT_NEAR(b.now(), c.faultAt, 1e-9) << c.openString;
    // A write that times out must send nothing, not even part of the text.
    EXPECT_EQ(lines.sent, c.openFault == 0 && c.writeFault == 0 ? "P" : "") << c.openString;
  }
}

}  // namespace
}  // namespace sd
