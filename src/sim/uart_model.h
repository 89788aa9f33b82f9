// UartWire: one direction of a serial line, as bits in time. A pseudo-
// terminal carries bytes at once at any setting, so where the two ends may
// be set differently the simulator puts each character on this wire as the
// sender's UART would (start bit, data bits least significant first, the
// parity bit, stop bits; the line idle high between characters) and reads it
// back as the receiver's UART would: it waits for a falling edge, then
// samples the middle of each of its own bit times, checks the parity where
// its format has parity and the first stop bit, and looks for the next
// falling edge after that stop bit. A character that fails a check, and a
// break (the line low for a whole character and more), are read as 0x00: a
// pseudo-terminal cannot carry the 0xFF 0x00 marks PARMRK would give, so the
// receiver is one with neither IGNPAR nor PARMRK set.
//
// Time runs on a grid fine enough that every bit edge and every sample of
// the supported baud rates falls on it exactly, so a sample that lands on a
// sender's bit edge always reads the bit that begins there.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace sd::sim {

struct UartSettings {
  int baud = 9600;
  char parity = 'E';  // 'E', 'O' or 'N'
  int dataBits = 7;   // 5 to 8
  int stopBits = 1;   // 1 or 2
  // Start, data, parity and stop bits.
  int BitsPerCharacter() const { return 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits; }
  double CharacterTime() const { return static_cast<double>(BitsPerCharacter()) / baud; }
  bool operator==(const UartSettings&) const = default;
};

// The baud rates whose bits fall on the wire's time grid (75 to 115200).
bool UartBaudSupported(int baud);

class UartWire {
 public:
  UartWire(const UartSettings& sender, const UartSettings& receiver);

  // Characters sent from now on use `sender`.
  void SetSender(const UartSettings& sender);
  // The receiver is set anew at `at`: a character it was reading is lost, and
  // it waits for the next falling edge after `at`.
  void SetReceiver(const UartSettings& receiver, double at);
  const UartSettings& Sender() const { return sender_; }
  const UartSettings& Receiver() const { return receiver_; }

  // Puts `c` on the wire with its start bit at `start`, or right after the
  // character before if that one is still going out; returns when its last
  // stop bit ends.
  double Send(double start, unsigned char c);
  // Sends `bytes` back to back from `start`; returns when the last one ends.
  double SendAll(double start, std::string_view bytes);
  // When the last character sent ends (0 before the first).
  double LineFree() const;

  // Every character the receiver has read by `until`, in order. The caller
  // promises that nothing more is sent with a start before `until`.
  std::string Receive(double until);
  // When the receiver completes its next character from what has been sent;
  // nothing while no falling edge is ahead of it.
  std::optional<double> NextReceived() const;
  // Of the characters received so far, those read as 0x00 for a failed
  // check or a break.
  long Errors() const { return errors_; }

 private:
  struct Character {
    int64_t start;    // ticks
    int64_t bitTime;  // ticks
    int bits;         // start to last stop bit
    uint32_t levels;  // bit i of the character is bit i here: 0 low, 1 high
    int64_t End() const { return start + bitTime * bits; }
  };
  struct Decoded {
    int64_t done;  // the first stop bit's sample
    unsigned char value;
    bool error;
  };

  int Level(int64_t t) const;
  std::optional<int64_t> NextFallingEdge(int64_t after) const;
  std::optional<Decoded> DecodeNext() const;
  void Prune();

  UartSettings sender_;
  UartSettings receiver_;
  std::deque<Character> line_;
  int64_t searchFrom_ = -1;  // the receiver waits for a falling edge after this
  int64_t lineFree_ = 0;
  long errors_ = 0;
};

// What a receiver at `receiver` reads of `bytes` sent back to back at
// `sender` on a line idle before and after.
std::string ReadAs(const UartSettings& sender, const UartSettings& receiver,
                   std::string_view bytes);

}  // namespace sd::sim
