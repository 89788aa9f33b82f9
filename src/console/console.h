// Console: the screen, the keyboard and the clock as the program's operations
// see them. Every idle loop goes through Wait, which shows the screen, blocks
// until the nearest deadline or an event, and feeds the receive queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "console/io.h"
#include "console/screen.h"

namespace sd {

class Console {
 public:
  explicit Console(Io& io) : io_(io) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Io& io() { return io_; }

  double Now() { return io_.Now(); }
  // A key or "". While the program is busy this also refreshes the display,
  // at most about 60 times a second.
  std::string ReadKey() { return ReadKey(io_.Now()); }
  // The same, with the clock already read by the caller's pass.
  std::string ReadKey(double now);
  // Blocks until `deadline` or an event (the receiver's Due among them);
  // feeds the receiver afterwards. Keys
  // typed while the caller does not read the keyboard are kept for ReadKey,
  // so that a waiting key does not end every later wait at once. What changed
  // is shown first: the program is about to sleep (a menu, a reply, a pause).
  void Wait(double deadline);
  // Wait between the bytes of a stream that is being read (a frame, a line,
  // the bytes of a reply shown as they come): a change shown less than
  // kRefreshInterval ago holds the next one until the interval ends, unless
  // an event or the deadline comes first, so that a line that wakes the
  // program every millisecond does not have the screen redrawn every
  // millisecond. Before `lineFrom` (when the caller knows that the bytes it
  // waits for cannot all have come before then) line data does not end the
  // wait, and the wait ends at `lineFrom` at the latest: a line that trickles
  // is taken in batches.
  void WaitInStream(double deadline, double lineFrom = 0);
  // Wait for a mode that streams received bytes to the screen. While fewer
  // than kStreamBurst bytes were noted since the redraw before the last one
  // (a trickling line), line data wakes it no sooner than the next redraw is
  // due, and redraws come at most kTrickleRefreshInterval apart (20 a
  // second); keys, signals and the deadline wake it at once. The bytes held
  // meanwhile wait in the device, and a faster line is taken at full speed
  // with the usual 60 redraws a second.
  void WaitStreaming(double deadline);
  // A streaming mode has shown `bytes` more received bytes.
  void NoteStreamed(std::size_t bytes) { streamed_ += bytes; }
  // About 1 KiB a redraw: the fastest serial line (115200 baud, 11.5 KB a
  // second) stays under it, a pseudo-terminal's or a network port's burst
  // does not.
  static constexpr std::size_t kStreamBurst = 2048;
  static constexpr double kRefreshInterval = 1.0 / 60.0;
  // A trickling line scrolls most of the grid between two redraws, so each
  // redraw rewrites it: a third as many redraws as a busy screen gets cut
  // what the terminal is sent to a third, and a scrolling hex dump stays smooth.
  static constexpr double kTrickleRefreshInterval = 1.0 / 20.0;
  // Polls the keyboard until a key arrives.
  std::string WaitKey();
  // Lets `seconds` pass on the clock, keys typed meanwhile included.
  void Pause(double seconds);
  // Throws away every key typed so far.
  void DropKeys();
  // Whether Esc was typed while the caller was busy and read no key, the one
  // question a busy loop asks of the keyboard. kTypedAhead looks at every key
  // not yet read: true at the first Esc, which is taken with the keys typed
  // before it (they are thrown away); the keys after it stay for ReadKey.
  // kSinceLastWait looks only at the keys typed since the last wait took the
  // keyboard's keys into the typeahead, taking them, and leaves the typeahead
  // for the menu the caller returns to. kHeldOrSince is true as well where an
  // Esc waits in that typeahead, and leaves it there, so that it still
  // reaches the menu.
  enum class EscScope { kTypedAhead, kSinceLastWait, kHeldOrSince };
  bool EscTyped(EscScope scope = EscScope::kTypedAhead);

  void SetReceiver(Receiver* receiver) { receiver_ = receiver; }

  // Drawing a mode keeps back while it streams: what later passes would draw
  // over before any screen could show it. `draw` draws it (nullptr: none; a
  // mode sets it through KeptDrawing); NoteKeptBack says that some is kept
  // back, and the screen then counts as changed until `draw` has drawn it,
  // which it does before the screen is shown. What is shown is what drawing
  // at once would have shown.
  void SetKeptDrawing(std::function<void()> draw) { keptDrawing_ = std::move(draw); }
  void NoteKeptBack() { keptBack_ = true; }
  // Draws what is kept back now.
  void DrawKeptBack();

 private:
  // Moves the keys waiting at the keyboard to the typeahead; true if any.
  bool TakeTypeahead();
  // Shows the screen on the way into a wait.
  void ShowIdle(double now);
  // The screen differs from the one last shown, or will once the drawing kept
  // back is drawn.
  bool Changed() const { return keptBack_ || screen_.Version() != shownVersion_; }

  Io& io_;
  Screen screen_;
  Receiver* receiver_ = nullptr;
  std::deque<std::string> typeahead_;
  double lastShown_ = -1e300;
  double lastIdleChange_ = -1e300;                  // when a wait last showed a change
  std::uint64_t shownVersion_ = ~std::uint64_t{0};  // none shown yet
  std::size_t streamed_ = 0;                        // bytes noted since the last show
  std::size_t streamedBefore_ = 0;                  // and between the two shows before
  bool trickling_ = false;  // the last wait was a streaming mode's on a trickling line
  std::function<void()> keptDrawing_;
  bool keptBack_ = false;
};

// A mode's drawing kept back (Console::NoteKeptBack), drawn by `draw` before
// every show for as long as this lives; when the mode ends, by a return or a
// fault, what is still kept back is drawn, so that the screen is left as
// drawing at once would have left it.
class KeptDrawing {
 public:
  KeptDrawing(Console& console, std::function<void()> draw) : console_(console) {
    console_.SetKeptDrawing(std::move(draw));
  }
  ~KeptDrawing() {
    try {
      console_.DrawKeptBack();
    } catch (...) {
      // Out of memory while a fault unwinds: the fault is the one to report.
    }
    console_.SetKeptDrawing(nullptr);
  }
  KeptDrawing(const KeptDrawing&) = delete;
  KeptDrawing& operator=(const KeptDrawing&) = delete;

 private:
  Console& console_;
};

}  // namespace sd
