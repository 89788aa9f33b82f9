/*
 * Drives the opening of a remote serial port as a small state machine over TelnetLink. Receive
 * feeds bytes to Take, which lets the link decode them, sends the line settings once the option is
 * agreed, and passes each subnegotiation to Answer. Answer collects confirmations until the open
 * is ready, or refuses it on a contrary answer. The state leaves kNegotiating once and then stays
 * as it is. Notes pile up along the way until TakeNotes fetches them.
 */
#include "platform/codecs/com_port_client.h"

#include <array>
#include <cstdint>

namespace sd {

namespace {

// The COM-PORT option's commands from the client; the server answers each
// with the same command plus 100.
enum Command : unsigned char {
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kNotifyLineState = 6,
  kNotifyModemState = 7,
};
// An answer with command 101 therefore belongs to kSetBaudRate, 1.
constexpr unsigned char kServerOffset = 100;

// SET-CONTROL values.
constexpr unsigned char kNoFlowControl = 1;
constexpr unsigned char kDtrOn = 8;
constexpr unsigned char kDtrOff = 9;
constexpr unsigned char kRtsOn = 11;
constexpr unsigned char kRtsOff = 12;

struct ControlCode {
  unsigned char value;
  const char* name;
};
constexpr std::array<ControlCode, 5> kControlCodes = {{
    {kNoFlowControl, "flow control none"},
    {kDtrOn, "DTR on"},
    {kDtrOff, "DTR off"},
    {kRtsOn, "RTS on"},
    {kRtsOff, "RTS off"},
}};

// The four line settings, as the option codes them and as the log names them.
struct Setting {
  // A setting's place in kSettings is also its bit in `confirmed_`, so the table may grow but must
  // fit in an unsigned.
  Command command;
  const char* name;
};
constexpr std::array<Setting, 4> kSettings = {{
    {kSetBaudRate, "baud rate"},
    {kSetDataSize, "data bits"},
    {kSetParity, "parity"},
    {kSetStopSize, "stop bits"},
}};
// Four settings give (1 << 4) - 1 = 15, one bit for each.
constexpr unsigned kAllConfirmed = (1u << kSettings.size()) - 1;

struct ParityCode {
  char parity;
  unsigned char code;
};
constexpr std::array<ParityCode, 5> kParityCodes = {
    {{'N', 1}, {'O', 2}, {'E', 3}, {'M', 4}, {'S', 5}}};

// Modem-state bits of NOTIFY-MODEMSTATE.
constexpr unsigned char kCtsBit = 0x10;
constexpr unsigned char kDsrBit = 0x20;
constexpr unsigned char kCdBit = 0x80;

// Used both for the request and for checking the answer, so the two agree. A letter outside the
// table gets code 1, the same as 'N'.
unsigned char ParityToCode(char parity) {
  for (const ParityCode& p : kParityCodes) {
    if (p.parity == parity) return p.code;
  }
  return 1;
}

std::string ParityName(std::uint32_t code) {
  for (const ParityCode& p : kParityCodes) {
    if (p.code == code) return std::string(1, p.parity);
  }
  return "code " + std::to_string(code);
}

std::string StopName(std::uint32_t code) {
  switch (code) {
    case 1:
      return "1";
    case 2:
      return "2";
    case 3:
      return "1.5";
    default:
      return "code " + std::to_string(code);
  }
}

std::string ControlName(std::uint32_t value) {
  for (const ControlCode& c : kControlCodes) {
    if (c.value == value) return c.name;
  }
  return "control " + std::to_string(value);
}

// `value` goes in raw: Subnegotiate doubles any 0xFF in it, so callers must not escape it
// themselves.
std::string Request(unsigned char command, std::string_view value) {
  std::string payload(1, static_cast<char>(command));
  payload.append(value);
  return TelnetLink::Subnegotiate(telnet::kComPort, payload);
}

std::string Byte(unsigned value) {
  return std::string(1, static_cast<char>(value));
}

// Most significant byte first, the order in which Answer reads it back: 115200 is 0x0001C200 and
// goes out as 00 01 C2 00.
std::string Baud(std::uint32_t baud) {
  return {static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
          static_cast<char>(baud >> 8), static_cast<char>(baud)};
}

}  // namespace

std::string ComPortClient::Start() {
  return link_.Start();
}

void ComPortClient::SendSettings(std::string& reply) {
  // Keeps Take from sending the settings again on later bytes, and tells Closing that DTR and RTS
  // were asked for.
  settingsSent_ = true;
  reply += Request(kSetBaudRate, Baud(static_cast<std::uint32_t>(line_.baud)));
  reply += Request(kSetDataSize, Byte(static_cast<unsigned>(line_.dataBits)));
  reply += Request(kSetParity, Byte(ParityToCode(line_.parity)));
  reply += Request(kSetStopSize, Byte(static_cast<unsigned>(line_.stopBits)));
  reply += Request(kSetControl, Byte(kNoFlowControl));
  reply += Request(kSetControl, Byte(kDtrOn));
  reply += Request(kSetControl, Byte(kRtsOn));
  notes_.push_back("RFC2217 sent: baud " + std::to_string(line_.baud) + ", data bits " +
                   std::to_string(line_.dataBits) + ", parity " + line_.parity + ", stop bits " +
                   std::to_string(line_.stopBits) + ", flow control none, DTR on, RTS on");
}

std::string ComPortClient::Closing() const {
  // Before the settings went out nothing was raised, so there is nothing to drop; after a refusal
  // nothing is sent either.
  if (!settingsSent_ || state_ == State::kRefused) return {};
  return Request(kSetControl, Byte(kDtrOff)) + Request(kSetControl, Byte(kRtsOff));
}

void ComPortClient::Refuse(std::string reason) {
  // The first reason stands; a later one does not replace it.
  if (state_ == State::kRefused) return;
  state_ = State::kRefused;
  refusal_ = std::move(reason);
}

void ComPortClient::Answer(const Subnegotiation& sub) {
  if (sub.option != telnet::kComPort || sub.payload.empty()) return;
  const auto command = static_cast<unsigned char>(sub.payload[0]);
  // Also drops 100 itself, so the subtraction below gives at least 1.
  if (command <= kServerOffset) return;  // not an answer from a server
  const std::string_view value = std::string_view(sub.payload).substr(1);
  std::uint32_t number = 0;
  // Reads at most four bytes, so the shifts lose nothing: 00 00 25 80 gives 9600. A one-byte value
  // is simply that byte, and an empty one gives 0.
  for (char c : value.substr(0, 4)) number = (number << 8) | static_cast<unsigned char>(c);
  const auto asked = static_cast<unsigned char>(command - kServerOffset);

  if (asked == kNotifyModemState && !value.empty()) {
    // The state is one byte: whatever follows it is not read as part of it.
    const auto state = static_cast<unsigned char>(value[0]);
    // For example, 0x30 means CTS and DSR are on and CD is off. The whole set is replaced, so each
    // report must be complete.
    lines_ = {(state & kCtsBit) != 0, (state & kDsrBit) != 0, (state & kCdBit) != 0};
    return;
  }
  if (asked == kSetControl) {
    // Only an explicit "off" counts as contrary. The answer about flow control is logged but never
    // refuses the open, nor is the open's readiness held back for any SET-CONTROL answer.
    const bool contrary = number == kDtrOff || number == kRtsOff;
    notes_.push_back("RFC2217 server set " + ControlName(number));
    if (contrary && state_ == State::kNegotiating) {
      Refuse("the server did not raise " + std::string(number == kDtrOff ? "DTR" : "RTS"));
    }
    return;
  }
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (kSettings[i].command != asked) continue;
    std::string got;
    std::string wanted;
    bool same = false;
    // The baud rate is a four-byte number, the other three settings are one byte. A shorter answer
    // can't be compared.
    const std::size_t size = asked == kSetBaudRate ? 4 : 1;
    if (value.size() < size) {
      // Once the open is ready a late answer only goes to the log.
      if (state_ != State::kNegotiating) return;
      Refuse("the server's answer for the " + std::string(kSettings[i].name) + " is cut short");
      return;
    }
    switch (asked) {
      case kSetBaudRate:
        got = "baud " + std::to_string(number);
        wanted = "baud " + std::to_string(line_.baud);
        same = number == static_cast<std::uint32_t>(line_.baud);
        break;
      case kSetDataSize:
        got = "data bits " + std::to_string(number);
        wanted = "data bits " + std::to_string(line_.dataBits);
        same = number == static_cast<std::uint32_t>(line_.dataBits);
        break;
      case kSetParity:
        got = "parity " + ParityName(number);
        wanted = "parity " + std::string(1, line_.parity);
        same = number == ParityToCode(line_.parity);
        break;
      default:
        got = "stop bits " + StopName(number);
        wanted = "stop bits " + std::to_string(line_.stopBits);
        same = number == static_cast<std::uint32_t>(line_.stopBits);
        break;
    }
    notes_.push_back("RFC2217 server set " + got);
    // The note is already stored at this point, so a late answer reaches the log but can neither
    // refuse nor confirm anything.
    if (state_ != State::kNegotiating) return;
    if (!same) {
      Refuse("the server set " + got + ", not " + wanted);
      return;
    }
    // Bits make the order of answers irrelevant and a repeated one harmless: baud rate twice still
    // leaves 1, and only 1 + 2 + 4 + 8 = 15 completes the set.
    confirmed_ |= 1u << i;
    if (confirmed_ == kAllConfirmed) state_ = State::kReady;
    return;
  }
}

void ComPortClient::Take(std::string_view bytes, std::string& data, std::string& reply) {
  std::string decoded;
  std::vector<Subnegotiation> subs;
  link_.Receive(bytes, decoded, reply, subs);
  // Runs after the link has taken the bytes, since that is what changes the option's state. While
  // neither test holds the server has not decided, and the next byte asks again.
  if (!settingsSent_ && state_ == State::kNegotiating) {
    if (link_.OursOn(telnet::kComPort)) {
      SendSettings(reply);
    } else if (link_.OursRefused(telnet::kComPort)) {
      Refuse("the server does not do the COM-PORT option (RFC 2217)");
    }
  }
  // Data decoded during negotiation or after a refusal is dropped here, while the link's answers
  // still go out through `reply`.
  if (state_ == State::kReady) data += decoded;
  for (const Subnegotiation& sub : subs) Answer(sub);
}

void ComPortClient::Receive(std::string_view bytes, std::string& data, std::string& reply) {
  // Until the open is ready the bytes go in one at a time, so that data is
  // kept from exactly the byte after the last confirmation on.
  while (!bytes.empty() && state_ == State::kNegotiating) {
    Take(bytes.substr(0, 1), data, reply);
    bytes.remove_prefix(1);
  }
  // Bytes are left only when the open is ready or refused. Neither state changes any more, so the
  // rest can go in as one piece.
  if (!bytes.empty()) Take(bytes, data, reply);
}

std::vector<std::string> ComPortClient::TakeNotes() {
  // The swap leaves `notes_` empty, so each note is handed out once.
  std::vector<std::string> notes;
  notes.swap(notes_);
  return notes;
}

}  // namespace sd
