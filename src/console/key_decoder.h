// KeyDecoder: turns the bytes a terminal sends for its keys into the key
// texts the program reads ("" none, one character for an ordinary key, 0 and
// the PC scan code for an extended key). It makes no system call: the caller
// feeds it bytes with the time they were read and asks it for keys.
//
// Escape sequences (CSI "ESC [", SS3 "ESC O", the Linux console's "ESC [ [")
// become extended keys; Shift, Ctrl and Alt held with a function or cursor key
// give the PC BIOS's codes for that combination (Ctrl+Up 141, Shift+F1 84).
// A sequence it does not know is swallowed whole and never passed on as loose
// bytes. A lone Esc is told from the start of a sequence by time: when nothing
// follows it within kEscTimeout, Tick() delivers it. Alt+letter (Esc, then the
// letter) gives the PC's Alt code; Esc followed by a byte that forms no known
// key is two keys, Esc and that key (Esc "[" with nothing after it too; Esc
// "O" alone is Alt+O). UTF-8 characters that code page 437 can show give its
// byte; any other non-ASCII input, and a character or sequence cut short, is
// dropped.
//
// Memory is bounded: a sequence's parameters are kept up to a small limit (the
// rest is counted as garbage and the sequence swallowed), and at most
// kMaxQueued keys wait to be read. A caller that feeds no more than Room()
// bytes at a time loses no key; bytes fed beyond it may be lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace sd {

class KeyDecoder {
 public:
  static constexpr double kEscTimeout = 0.025;
  static constexpr std::size_t kMaxQueued = 256;
  static constexpr std::size_t kMaxParameters = 16;

  // Decodes `bytes`, read at `now`. A sequence left incomplete stays pending
  // until more bytes come or Tick() finds its time passed.
  void Feed(std::string_view bytes, double now);
  // Ends a pending Esc or sequence whose time has passed. Call it only after
  // reading everything the terminal had, so that a sequence split across two
  // reads is not cut.
  void Tick(double now);
  // When Tick() will next have something to do; kForever when nothing is pending.
  double Deadline() const;

  // The next key, or "".
  std::string Next();
  bool HasKey() const { return !queue_.empty(); }
  std::size_t Queued() const { return queue_.size(); }
  // How many bytes may be fed now without losing a key: no byte gives more
  // than one key beyond what the pending Esc or sequence holds.
  std::size_t Room() const;

 private:
  enum class State { kGround, kEsc, kCsi, kLinuxF, kSs3, kUtf8 };

  void Byte(std::uint8_t b);
  void Ground(std::uint8_t b);
  void AfterEsc(std::uint8_t b);
  void InCsi(std::uint8_t b);
  void InSs3(std::uint8_t b);
  void InUtf8(std::uint8_t b);
  void Collect(std::uint8_t b);
  void FinishCsi(std::uint8_t final);
  // Ends a pending Esc or sequence that no more bytes will complete.
  void EndUnfinished();
  // How many keys the pending Esc or sequence gives when it ends unfinished.
  std::size_t Pending() const;
  // The key `scanCode` with the xterm modifier number `modifier`, Alt added
  // when an Esc came before its sequence.
  void EmitExtended(int scanCode, int modifier);
  // Queues `key`; past kMaxQueued keys it is dropped, which a caller that
  // feeds no more than Room() bytes never meets.
  void Emit(std::string key);
  void Reset();

  State state_ = State::kGround;
  std::string parameters_;  // parameter and intermediate bytes of the pending sequence
  bool overlong_ = false;   // more than kMaxParameters came: the sequence is garbage
  char32_t codePoint_ = 0;
  int continuationLeft_ = 0;
  double lastByte_ = 0.0;
  std::deque<std::string> queue_;
};

}  // namespace sd
