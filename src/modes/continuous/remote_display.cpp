#include "modes/continuous/remote_display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "console/box_drawing.h"
#include "console/centre_text.h"
#include "console/keys.h"
#include "modes/typed_key.h"
#include "protocol/continuous_frame.h"
#include "protocol/instrument_line.h"

namespace sd {

namespace {

// The most queued bytes one frame read looks at for later frames.
constexpr std::size_t kPassBytes = 4096;

constexpr int kWeightRow = 12;
constexpr int kReservedRow = 14;
constexpr int kMarkerRow = 17;

const std::string kTitle = "BALVOR SCALE CONTINUOUS FORMAT DEMO";
const std::string kNoScale = "       NO SCALE COMMUNICATION           ";
constexpr int kNoScaleColumn = 22;
constexpr int kWeightColumn = 27;
// From the weight column to the end of the time-out message (column 61).
constexpr std::size_t kWeightRowWidth = kNoScaleColumn + 40 - kWeightColumn;
// Added to the open string after a time-out: the handshake options again, and
// an LF after every CR written from then on.
const std::string kReopenOptions = ",CS,DS,CD,LF";
// The remote checksum setting that would show the checksum row.
const std::string kChecksumOn = "ON ";

struct PanelRow {
  int row;
  std::string frame;  // written at column 12
  int column;         // 0: nothing inside
  std::string inside;
};

constexpr int kPanelInner = 55;

const std::array<PanelRow, 10> kPanel = {{
    {9, TopBorder(kPanelInner), 0, ""},
    {10, EmptyRow(kPanelInner), 22, "DISPLAYED WEIGHT         TARE WEIGHT"},
    {11, EmptyRow(kPanelInner), 22,
     std::string(16, kSingleHorizontal) + std::string(9, ' ') + std::string(11, kSingleHorizontal)},
    {kWeightRow, EmptyRow(kPanelInner), 0, ""},
    {13, Separator(kPanelInner), 0, ""},
    {kReservedRow, EmptyRow(kPanelInner), 0, ""},
    {15, Separator(kPanelInner), 0, ""},
    {16, EmptyRow(kPanelInner), 15,
     std::string("LB   ") + "   KG   " + " GROSS " + "   NET  " + "   OVER  " + " MOTION " +
         " PRINT"},
    {kMarkerRow, EmptyRow(kPanelInner), 0, ""},
    {18, BottomBorder(kPanelInner), 0, ""},
}};

void DrawScreen(Program& program) {
  Screen& screen = program.screen();
  screen.Move(4, 1);
  screen.WriteLine(CentreText(kTitle));
  for (int i = 1; i <= 3; ++i) screen.WriteLine(CentreText(program.state.HelpLines[i]));
  for (const PanelRow& row : kPanel) {
    screen.Move(row.row, 12);
    screen.Write(row.frame);
    if (row.column != 0) {
      screen.Move(row.row, row.column);
      screen.Write(row.inside);
    }
  }
}

constexpr std::size_t kMarkerSpacing = 8;
constexpr char kMarker = '^';

}  // namespace

std::string PanelMarkers(const ContinuousFrame& frame) {
  // LB, KG, GROSS, NET, OVER, MOTION, PRINT.
  const std::array<bool, 7> markers = {!frame.kg,  frame.kg,     !frame.net, frame.net,
                                       frame.over, frame.motion, frame.print};
  std::string row((markers.size() - 1) * kMarkerSpacing + 1, ' ');
  for (std::size_t i = 0; i < markers.size(); ++i) {
    if (markers[i]) row[i * kMarkerSpacing] = kMarker;
  }
  return row;
}

namespace {

void ShowFrame(Program& program, const ContinuousFrame& frame) {
  Screen& screen = program.screen();
  screen.HideCursor();
  // Each frame overwrites the last, and blanks the rest of the weight row as
  // far as the time-out message reaches: what a wider frame or the message
  // left beyond this frame's fields would read as part of its values.
  std::string weightRow = frame.weightText + std::string(15, ' ') + frame.tareText;
  if (weightRow.size() < kWeightRowWidth) weightRow.resize(kWeightRowWidth, ' ');
  screen.Move(kWeightRow, kWeightColumn);
  screen.WriteLine(weightRow);
  screen.Move(kReservedRow, 20);
  if (program.state.remoteChecksum == kChecksumOn) {
    // The frame carries no checksum yet: nothing is received or calculated.
    const std::string received;
    const int calculated = 0;
    screen.Write("CHECKSUM " + received + "   CALCULATED CHECKSUM =" + std::to_string(calculated) +
                 "  ");
  } else {
    screen.WriteLine(std::string(45, ' '));
  }
  screen.Move(kMarkerRow, 15);
  screen.Write(PanelMarkers(frame));
  screen.HideCursor();
}

// The instrument is silent or sends no frame starts: the channel is opened
// anew, this time with an LF after every CR, and the weight row says so. The
// markers of the last frame stay.
void TimeOut(Program& program) {
  program.console.DrawKeptBack();
  program.port.Close();
  program.port.Open(program.state.OpenSpec + kReopenOptions);
  program.screen().Move(kWeightRow, kNoScaleColumn);
  program.screen().Write(kNoScale);
}

// While the queue already holds the whole of a later frame, the frame in
// `latest` would be drawn over before any screen could show it: the later one
// takes its place, and only the last is drawn. The bytes taken are those the
// next frame reads would take, the same way (bytes before STX skipped, a line
// that is too long or too short dropped); a frame not yet whole in the queue
// is left to them. At most kPassBytes are looked at, so that the keyboard is
// looked at again within a fraction of a millisecond.
void TakeLaterFrames(ScalePort& port, std::string& latest) {
  // The frames are looked at where they lie in the queue, the text of the
  // last one copied, and the bytes taken dropped at once.
  const std::string_view queued = port.Queued();
  std::size_t looked = 0;
  std::string_view last;  // the latest frame's text, where it is still in the queue
  std::string text;
  while (looked < kPassBytes) {
    // In a stream of frames the next one starts right behind the last.
    const std::size_t stx = looked < queued.size() && queued[looked] == kFrameStart
                                ? looked
                                : queued.find(kFrameStart, looked);
    if (stx == std::string_view::npos) break;
    const LineSpan span = FindLine(queued.substr(stx + 1), kMaxFrameBytes);
    if (!span.whole) break;
    looked = stx + 1 + span.taken;
    if (!span.complete) continue;
    if (span.plain) {
      if (!HoldsContinuousFrame(span.bytes)) continue;
      last = span.bytes;
    } else {
      // NULs in the frame: dropped from its text, as a frame read drops them.
      LineText(span, text);
      if (!HoldsContinuousFrame(text)) continue;
      latest = text;
      last = {};
    }
  }
  if (!last.empty()) latest.assign(last);
  port.Drop(looked);
}

// The bytes of a standard frame between its STX and its CR.
constexpr std::size_t kFrameText = 15;
// A line whose reads take fewer bytes than this comes at a serial line's
// pace (the fastest, 115200 baud, brings about 200 bytes a redraw interval);
// more, and it streams as fast as the device gives them, and is never held.
constexpr std::size_t kTrickleRead = 512;
// How late a device may hand on a byte after the line brought it.
constexpr double kDeliverySlack = 0.002;

// The rest of a frame whose STX has just been taken, as ReadLine reads it: up
// to its CR, kMaxFrameBytes without one, or kLineSilence without a byte. A
// line at a serial line's pace is taken in batches. A frame that came alone
// is shown as its CR arrives: its bytes take a character time each, so the
// line is held until the last one before the CR can have come, and the CR
// wakes the wait. A frame of a stream that never pauses (its STX right behind the
// CR before it) is taken once a redraw interval: the frame then shown is on
// screen within one redraw interval of its CR.
LineRead ReadFrameRest(Program& program, const FramePace& pace) {
  Console& console = program.console;
  ScalePort& port = program.port;
  const double charTime = port.CharacterTime();
  const double start = console.Now();  // the STX's arrival, or near it
  double lastByte = start;
  std::size_t seen = port.Queued().size();
  for (;;) {
    LineRead line;
    if (port.TakeQueuedLine(line, kMaxFrameBytes)) return line;
    const double now = console.Now();
    const std::size_t queued = port.Queued().size();
    if (now >= lastByte + kSilenceTimeout) {
      // The line fell silent in the middle of the frame: what came is dropped.
      line.text = std::string(port.Queued());
      port.Drop(queued);
      return line;
    }
    double holdUntil = 0;
    if (port.LastRead() < kTrickleRead) {
      if (pace.unbroken) {
        // The next redraw interval's end, counted from the last frame taken.
        const double intervals = std::floor((now - pace.lastTaken) / Console::kRefreshInterval) + 1;
        holdUntil = pace.lastTaken + intervals * Console::kRefreshInterval;
      } else if (queued < kFrameText) {
        holdUntil = now + static_cast<double>(kFrameText - queued) * charTime;
      }
    }
    const double silentAt = lastByte + kSilenceTimeout;
    const bool held = holdUntil > now;
    const double waitFrom = now;
    console.WaitInStream(silentAt, held ? holdUntil : 0);
    const std::size_t after = port.Queued().size();
    if (after > seen) {
      // Bytes taken after a hold came no sooner than the line carries them:
      // the last one no sooner than this, which is when a silence begins.
      const double taken = console.Now();
      lastByte =
          held ? std::min(taken, waitFrom + static_cast<double>(after - seen) * charTime) : taken;
      seen = after;
    }
  }
}

}  // namespace

void ReadContinuousFrame(Program& program, FramePace& pace) {
  Console& console = program.console;
  ScalePort& port = program.port;
  // Elapsed time is read on the monotonic clock, so the limit holds across
  // midnight.
  const double t0 = console.Now();
  const double limit = t0 + kSilenceTimeout;
  // The first instant past the limit: a wait to the limit itself would wake
  // again and again until the clock moved on.
  const double wakeUp = std::nextafter(limit, kForever);
  for (;;) {
    const double now = console.Now();
    if (now > limit) {
      TimeOut(program);
      return;
    }
    // The limit is tested between passes over the queue: bytes that are not a
    // frame start are skipped without restarting it. The queued bytes are
    // looked at where they lie, a whole batch at a time, and a pass takes what
    // was waiting when it began and no more, so that a stream of such bytes,
    // however fast, still meets the limit.
    std::string_view waiting = port.Waiting(now);
    for (std::size_t left = waiting.size(); left > 0 && !waiting.empty();
         waiting = port.Waiting(console.Now())) {
      const std::size_t stx = waiting.substr(0, left).find(kFrameStart);
      if (stx == std::string_view::npos) {
        port.Drop(std::min(left, waiting.size()));
        break;
      }
      port.Drop(stx + 1);
      left -= stx + 1;
      // Bounded: 1.0 s without a byte ends the line as incomplete, so an
      // instrument that stops in the middle of a frame leads to the time-out;
      // and so does a run of bytes far longer than any frame, which at a low
      // baud rate would otherwise keep the keyboard unread for many seconds.
      // A frame whose STX came right behind the frame before (queued
      // already, or within two character times and the device's delivery)
      // is part of a stream that never pauses.
      pace.unbroken = console.Now() - pace.lastTaken <= 2 * port.CharacterTime() + kDeliverySlack;
      LineRead line;
      if (!port.TakeQueuedLine(line, kMaxFrameBytes)) line = ReadFrameRest(program, pace);
      left -= std::min(left, line.text.size() + 1);
      if (!line.complete) continue;
      // A line too short for the status bytes is noise: dropped like any
      // other byte that is not a frame, the last good frame stays shown and
      // the limit keeps running from t0.
      if (!HoldsContinuousFrame(line.text)) continue;
      TakeLaterFrames(port, line.text);
      pace.undrawn.swap(line.text);
      console.NoteKeptBack();
      pace.lastTaken = console.Now();
      return;
    }
    console.WaitInStream(port.PassDeadline(wakeUp));
  }
}

void DrawTakenFrame(Program& program, FramePace& pace) {
  if (pace.undrawn.empty()) return;
  ShowFrame(program, *DecodeContinuousFrame(pace.undrawn));
  pace.undrawn.clear();
}

void RemoteDisplay(Program& program) {
  Console& console = program.console;
  ScalePort& port = program.port;
  Screen& screen = program.screen();

  screen.ClearWindow();
  port.Close();
  port.Open(program.state.OpenSpec);
  DrawScreen(program);

  // At full speed a pass takes a frame that the next pass draws over before
  // any screen shows it: only the last frame taken is drawn, when the screen
  // is about to be shown, when the mode ends, or before a key is handled.
  FramePace pace;
  const KeptDrawing keptFrame(console, [&] { DrawTakenFrame(program, pace); });
  for (;;) {
    const std::string key = console.ReadKey();
    if (!key.empty()) {
      console.DrawKeptBack();
      if (LeaveOrSendKey(program, key)) return;
    }
    ReadContinuousFrame(program, pace);
  }
}

}  // namespace sd
