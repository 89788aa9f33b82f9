// KeyDecoder: turns the bytes a terminal sends for its keys into the key
// texts the program reads ("" none, one character for an ordinary key, 0 and
// the PC scan code for an extended key). It makes no system call: the caller
// feeds it bytes with the time they were read and asks it for keys.
//
// Escape sequences (CSI "ESC [", SS3 "ESC O", the Linux console's "ESC [ [")
// become extended keys, whatever modifier they carry; one it does not know is
// swallowed whole and never passed on as loose bytes. A lone Esc is told from
// the start of a sequence by time: when nothing follows it within kEscTimeout,
// Tick() delivers it. Alt+letter and Alt+digit (Esc, then the key) give the PC's
// Alt codes; any other Alt+key is swallowed. UTF-8 characters that code page
// 437 can show give its byte; any other non-ASCII input is dropped.
//
// Memory is bounded: a sequence's parameters are kept up to a small limit (the
// rest is counted as garbage and the sequence swallowed), and at most
// kMaxQueued keys wait to be read; keys typed beyond that are lost, as on a
// full PC keyboard buffer.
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
