// ComPortClient: the client side of a network serial port that speaks the
// telnet COM-PORT option. Once the server agrees to the option it sends the
// line settings of the open (baud rate, data bits, parity, stop bits, no flow
// control) and raises DTR and RTS, as a local open sets them, and checks what
// the server answers: the open is ready when the server has confirmed the
// four line settings, and refused, with the reason, when the server will not
// do the option or sets anything other than what was asked. Bytes in, bytes
// out; no system calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/codecs/telnet_link.h"
#include "port/serial_device.h"

namespace sd {

class ComPortClient {
 public:
  enum class State { kNegotiating, kReady, kRefused };

  explicit ComPortClient(const LineSettings& line) : line_(line) {}

  // The first bytes for the server.
  std::string Start();
  // Takes bytes from the server. Data bytes go to `data` once the open is
  // ready; what came before was sent under the line's earlier settings and
  // is dropped, as a local open discards its input. What must go back to
  // the server goes to `reply`.
  void Receive(std::string_view bytes, std::string& data, std::string& reply);
  // Data for the server, escaped.
  static void Escape(std::string_view data, std::string& out) { TelnetLink::Escape(data, out); }
  // What a close sends: DTR and RTS dropped.
  std::string Closing() const;

  State state() const { return state_; }
  // Why the server's answer refused the open.
  const std::string& refusal() const { return refusal_; }
  // The modem lines the server last reported.
  ModemLines Lines() const { return lines_; }
  // What was sent and answered, a line each, for the traffic log; taken once.
  std::vector<std::string> TakeNotes();

 private:
  void Take(std::string_view bytes, std::string& data, std::string& reply);
  void SendSettings(std::string& reply);
  void Answer(const Subnegotiation& sub);
  void Refuse(std::string reason);

  LineSettings line_;
  TelnetLink link_;
  State state_ = State::kNegotiating;
  bool settingsSent_ = false;
  unsigned confirmed_ = 0;  // one bit for each line setting the server confirmed
  std::string refusal_;
  ModemLines lines_;
  std::vector<std::string> notes_;
};

}  // namespace sd
