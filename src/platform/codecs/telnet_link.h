// TelnetLink: the telnet layer of a network serial port, as pure bytes in and
// bytes out. It takes what the server sends, gives the data bytes back
// unescaped and in order, answers the option negotiations (agreeing to the
// options it does, refusing the rest, never answering a confirmation) and
// hands on the subnegotiations of the options it agreed to. Data going to the
// server is escaped by Escape. No system calls: a malformed stream is
// decoded as far as it makes sense and never makes it fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sd {

namespace telnet {
inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kSe = 240;
inline constexpr unsigned char kBinary = 0;
inline constexpr unsigned char kSuppressGoAhead = 3;
inline constexpr unsigned char kComPort = 44;
}  // namespace telnet

// One subnegotiation the server sent: its option and the bytes between
// "IAC SB option" and "IAC SE", unescaped.
struct Subnegotiation {
  unsigned char option = 0;
  std::string payload;
};

class TelnetLink {
 public:
  // What the client asks for at the start: binary both ways, no go-ahead,
  // and the COM-PORT option on its own side.
  std::string Start();
  // Decodes `bytes` from the server: data to `data`, answers to `reply`,
  // subnegotiations of the agreed options to `subs`.
  void Receive(std::string_view bytes, std::string& data, std::string& reply,
               std::vector<Subnegotiation>& subs);
  // `data` for the server, every 0xFF doubled.
  static void Escape(std::string_view data, std::string& out);
  // "IAC SB option payload IAC SE", 0xFF in the payload doubled.
  static std::string Subnegotiate(unsigned char option, std::string_view payload);

  // Whether the client's side of `option` (WILL) or the server's side (DO)
  // is agreed on.
  bool OursOn(unsigned char option) const { return ours_[option] == Side::kYes; }
  bool TheirsOn(unsigned char option) const { return theirs_[option] == Side::kYes; }
  // True once the server refused an option the client asked for on its own side.
  bool OursRefused(unsigned char option) const { return oursRefused_[option]; }

  // A subnegotiation longer than this is cut short: none of ours needs more.
  static constexpr std::size_t kMaxPayload = 64;

 private:
  enum class Side : std::uint8_t { kNo, kYes, kAsked };
  enum class State : std::uint8_t { kData, kIac, kVerb, kSbOption, kSbData, kSbIac };

  void Negotiate(unsigned char verb, unsigned char option, std::string& reply);
  static void Command(unsigned char verb, unsigned char option, std::string& reply);

  State state_ = State::kData;
  unsigned char verb_ = 0;
  Subnegotiation sub_;
  std::array<Side, 256> ours_{};
  std::array<Side, 256> theirs_{};
  std::array<bool, 256> oursRefused_{};
};

}  // namespace sd
