#include "console/key_decoder.h"

#include <array>
#include <optional>

#include "console/cp437.h"
#include "console/io.h"
#include "console/keys.h"

namespace sd {

namespace {

constexpr std::uint8_t kEscByte = 0x1b;
constexpr int kScanCtrlAt = 3;     // Ctrl+@ (Ctrl+Space): the PC gives 0, 3
constexpr int kScanShiftTab = 15;  // CSI Z
constexpr int kScanAltO = 24;      // Alt+O, seen alone as "ESC O"

struct LetterKey {
  char final;
  int scanCode;
};

// Final bytes of "ESC [ ..." and "ESC O ..." that name a key by letter.
constexpr std::array<LetterKey, 11> kLetterKeys = {{
    {'A', keys::kScanUp},
    {'B', keys::kScanDown},
    {'C', keys::kScanRight},
    {'D', keys::kScanLeft},
    {'H', keys::kScanHome},
    {'F', keys::kScanEnd},
    {'P', keys::kScanF1},
    {'Q', keys::kScanF1 + 1},
    {'R', keys::kScanF1 + 2},
    {'S', keys::kScanF1 + 3},
    {'Z', kScanShiftTab},
}};

struct NumberKey {
  int number;
  int scanCode;
};

// "ESC [ n ~" (vt220 and xterm; 1/4 and 7/8 are the two Home/End families).
constexpr std::array<NumberKey, 20> kNumberKeys = {{
    {1, keys::kScanHome},    {2, keys::kScanInsert},  {3, keys::kScanDelete},
    {4, keys::kScanEnd},     {5, keys::kScanPgUp},    {6, keys::kScanPgDn},
    {7, keys::kScanHome},    {8, keys::kScanEnd},     {11, keys::kScanF1},
    {12, keys::kScanF1 + 1}, {13, keys::kScanF1 + 2}, {14, keys::kScanF1 + 3},
    {15, keys::kScanF1 + 4}, {17, keys::kScanF1 + 5}, {18, keys::kScanF1 + 6},
    {19, keys::kScanF1 + 7}, {20, keys::kScanF1 + 8}, {21, keys::kScanF1 + 9},
    {23, keys::kScanF11},    {24, keys::kScanF12},
}};

// What the PC's BIOS gives for an extended key held with Shift, Ctrl or Alt.
// Shift leaves the cursor keys as they are; with more than one held, Alt wins
// over Ctrl and Ctrl over Shift, as on the PC.
struct ModifiedKey {
  int scanCode;
  int shift;
  int ctrl;
  int alt;
};

constexpr std::array<ModifiedKey, 22> kModifiedKeys = {{
    {keys::kScanF1, 84, 94, 104},
    {keys::kScanF1 + 1, 85, 95, 105},
    {keys::kScanF1 + 2, 86, 96, 106},
    {keys::kScanF1 + 3, 87, 97, 107},
    {keys::kScanF1 + 4, 88, 98, 108},
    {keys::kScanF1 + 5, 89, 99, 109},
    {keys::kScanF1 + 6, 90, 100, 110},
    {keys::kScanF1 + 7, 91, 101, 111},
    {keys::kScanF1 + 8, 92, 102, 112},
    {keys::kScanF1 + 9, 93, 103, 113},
    {keys::kScanF11, 135, 137, 139},
    {keys::kScanF12, 136, 138, 140},
    {keys::kScanHome, keys::kScanHome, 119, 151},
    {keys::kScanUp, keys::kScanUp, 141, 152},
    {keys::kScanPgUp, keys::kScanPgUp, 132, 153},
    {keys::kScanLeft, keys::kScanLeft, 115, 155},
    {keys::kScanRight, keys::kScanRight, 116, 157},
    {keys::kScanEnd, keys::kScanEnd, 117, 159},
    {keys::kScanDown, keys::kScanDown, 145, 160},
    {keys::kScanPgDn, keys::kScanPgDn, 118, 161},
    {keys::kScanInsert, keys::kScanInsert, 146, 162},
    {keys::kScanDelete, keys::kScanDelete, 147, 163},
}};

// The modifier number of xterm's "ESC [ 1 ; m X" and "ESC [ n ; m ~": one
// more than the sum of Shift 1, Alt 2, Ctrl 4 and Meta 8 (taken as Alt).
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;
constexpr int kModMeta = 8;
constexpr int kModifierCtrl = 1 + kModCtrl;    // rxvt's "^" and "ESC O a".."ESC O d"
constexpr int kModifierShift = 1 + kModShift;  // rxvt's "ESC [ a".."ESC [ d"

int WithModifier(int scanCode, int modifier) {
  const int held = modifier > 1 ? modifier - 1 : 0;
  for (const ModifiedKey& key : kModifiedKeys) {
    if (key.scanCode != scanCode) continue;
    if ((held & (kModAlt | kModMeta)) != 0) return key.alt;
    if ((held & kModCtrl) != 0) return key.ctrl;
    if ((held & kModShift) != 0) return key.shift;
    return scanCode;
  }
  return scanCode;
}

// "ESC O x" from the numeric keypad in application mode: the key's own character.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxy";
constexpr std::string_view kKeypadChars = "*+,-./0123456789";

struct AltRow {
  std::string_view keys;
  int firstScanCode;
};

// The PC's Alt codes for the letters: the scan code of the key's position on
// the keyboard. Esc followed by anything else is Esc and that key.
constexpr std::array<AltRow, 3> kAltRows = {{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
}};

std::optional<int> LetterScanCode(std::uint8_t final) {
  for (const LetterKey& key : kLetterKeys) {
    if (key.final == static_cast<char>(final)) return key.scanCode;
  }
  return std::nullopt;
}

std::optional<int> NumberScanCode(int number) {
  for (const NumberKey& key : kNumberKeys) {
    if (key.number == number) return key.scanCode;
  }
  return std::nullopt;
}

std::optional<int> AltScanCode(std::uint8_t b) {
  if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b - 'A' + 'a');
  for (const AltRow& row : kAltRows) {
    const std::size_t at = row.keys.find(static_cast<char>(b));
    if (at != std::string_view::npos) return row.firstScanCode + static_cast<int>(at);
  }
  return std::nullopt;
}

// The code page 437 byte above 127 that shows `codePoint`, if any.
std::optional<std::uint8_t> Cp437Byte(char32_t codePoint) {
  for (int byte = 0x80; byte <= 0xff; ++byte) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == codePoint) {
      return static_cast<std::uint8_t>(byte);
    }
  }
  return std::nullopt;
}

struct Parameters {
  int first = 0;   // 0 when empty
  int second = 1;  // the modifier: 1 when none is given
  int count = 0;   // how many numbers were given
};

// Parameters of a key sequence: numbers separated by ';', nothing else (no
// private marker, no intermediate byte); nullopt when they are of any other
// form.
std::optional<Parameters> ParseParameters(std::string_view parameters) {
  Parameters parsed;
  int values[2] = {0, 0};
  int at = 0;
  for (char c : parameters) {
    if (c == ';') {
      ++at;
    } else if (c >= '0' && c <= '9') {
      if (at < 2 && values[at] < 1000) values[at] = values[at] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  parsed.first = values[0];
  if (at >= 1) parsed.second = values[1];
  parsed.count = parameters.empty() ? 0 : at + 1;
  return parsed;
}

// rxvt names Shift and Ctrl with the arrows by lower-case finals.
std::optional<int> RxvtArrowScanCode(std::uint8_t final) {
  if (final < 'a' || final > 'd') return std::nullopt;
  return LetterScanCode(static_cast<std::uint8_t>(final - 'a' + 'A'));
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, double now) {
  for (char c : bytes) Byte(static_cast<std::uint8_t>(c));
  if (!bytes.empty()) lastByte_ = now;
}

void KeyDecoder::Tick(double now) {
  if (state_ == State::kGround || now < Deadline()) return;
  EndUnfinished();
}

std::size_t KeyDecoder::Pending() const {
  if (state_ == State::kEsc) return 1;
  if (state_ == State::kSs3 && parameters_.empty()) return 1;
  if (state_ == State::kCsi && parameters_.empty()) return 2;
  return 0;
}

std::size_t KeyDecoder::Room() const {
  const std::size_t promised = queue_.size() + Pending();
  return promised < kMaxQueued ? kMaxQueued - promised : 0;
}

void KeyDecoder::EndUnfinished() {
  if (state_ == State::kEsc) {
    Emit(keys::kEsc);
  } else if (state_ == State::kSs3 && parameters_.empty()) {
    Emit(keys::Extended(kScanAltO));
  } else if (state_ == State::kCsi && parameters_.empty()) {
    Emit(keys::kEsc);  // Esc and "[": no key of the PC's
    Emit("[");
  }
  // Anything else left incomplete (a cut sequence, a cut UTF-8 character) is
  // dropped.
  Reset();
}

double KeyDecoder::Deadline() const {
  return state_ == State::kGround ? kForever : lastByte_ + kEscTimeout;
}

std::string KeyDecoder::Next() {
  if (queue_.empty()) return keys::kNone;
  std::string key = std::move(queue_.front());
  queue_.pop_front();
  return key;
}

void KeyDecoder::Byte(std::uint8_t b) {
  switch (state_) {
    case State::kGround:
      Ground(b);
      break;
    case State::kEsc:
      AfterEsc(b);
      break;
    case State::kCsi:
      InCsi(b);
      break;
    case State::kLinuxF:
      if (b >= 'A' && b <= 'E') {
        EmitExtended(keys::kScanF1 + (b - 'A'), 1);
        Reset();
      } else {
        Reset();
        if (b < 0x20 || b >= 0x7f) Ground(b);
      }
      break;
    case State::kSs3:
      InSs3(b);
      break;
    case State::kUtf8:
      InUtf8(b);
      break;
  }
}

void KeyDecoder::Ground(std::uint8_t b) {
  if (b == kEscByte) {
    state_ = State::kEsc;
  } else if (b == 0x00) {
    Emit(keys::Extended(kScanCtrlAt));
  } else if (b == 0x7f || b == 0x08) {
    Emit(keys::kBackspace);
  } else if (b == '\r') {
    Emit(keys::kEnter);
  } else if (b < 0x80) {
    Emit(std::string(1, static_cast<char>(b)));
  } else if (b >= 0xc2 && b <= 0xdf) {
    state_ = State::kUtf8, codePoint_ = b & 0x1f, continuationLeft_ = 1;
  } else if (b >= 0xe0 && b <= 0xef) {
    state_ = State::kUtf8, codePoint_ = b & 0x0f, continuationLeft_ = 2;
  } else if (b >= 0xf0 && b <= 0xf4) {
    state_ = State::kUtf8, codePoint_ = b & 0x07, continuationLeft_ = 3;
  }
  // Any other byte above 127 cannot start a character: dropped.
}

void KeyDecoder::AfterEsc(std::uint8_t b) {
  if (b == '[') {
    state_ = State::kCsi;
  } else if (b == 'O') {
    state_ = State::kSs3;
  } else if (b == kEscByte) {
    // Esc twice: the first is a key of its own, and the second may begin a
    // sequence (Esc pressed just before a cursor key is two keys).
    Emit(keys::kEsc);
  } else if (const auto scanCode = AltScanCode(b)) {
    Emit(keys::Extended(*scanCode));
    Reset();
  } else {
    // Esc and a key that makes no Alt key with it (Enter, a digit, a
    // non-ASCII key): typed or pasted quickly, they are still two keys.
    Emit(keys::kEsc);
    Reset();
    Ground(b);
  }
}

void KeyDecoder::Collect(std::uint8_t b) {
  if (parameters_.size() < kMaxParameters) {
    parameters_.push_back(static_cast<char>(b));
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::InCsi(std::uint8_t b) {
  if (b >= 0x20 && b <= 0x3f) {
    Collect(b);
  } else if (b >= 0x40 && b <= 0x7e) {
    FinishCsi(b);
  } else {
    // A control byte or a non-ASCII byte cuts the sequence: what came so far
    // ends as at its time-out, the byte itself is a key of its own.
    EndUnfinished();
    Ground(b);
  }
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
  const std::optional<Parameters> parsed = overlong_ ? std::nullopt : ParseParameters(parameters_);
  if (final == '[' && parameters_.empty()) {
    state_ = State::kLinuxF;
    return;
  }
  if (parsed && parsed->count <= 2) {
    if (final == '~' || final == '^' || final == '@') {
      // rxvt says Ctrl by '^' and Ctrl+Shift by '@' in place of '~'.
      const int modifier = final == '~' ? parsed->second : kModifierCtrl;
      if (const auto scanCode = NumberScanCode(parsed->first); scanCode && parsed->count > 0) {
        EmitExtended(*scanCode, modifier);
      }
    } else if (parsed->count == 0 || parsed->first == 1) {
      // Letter keys carry their modifiers as "1;m"; any other number is a
      // report, not a key.
      if (const auto scanCode = LetterScanCode(final)) {
        EmitExtended(*scanCode, parsed->second);
      } else if (const auto arrow = RxvtArrowScanCode(final); arrow && parsed->count == 0) {
        EmitExtended(*arrow, kModifierShift);
      }
    }
  }
  Reset();
}

void KeyDecoder::InSs3(std::uint8_t b) {
  if ((b >= '0' && b <= '9') || b == ';') {
    Collect(b);  // old xterm put the modifier here: "ESC O 5 A"
    return;
  }
  if (b == 'M') {
    Emit(keys::kEnter);
  } else if (const std::size_t at = kKeypadFinals.find(static_cast<char>(b));
             at != std::string_view::npos) {
    Emit(std::string(1, kKeypadChars[at]));
  } else if (const auto scanCode = LetterScanCode(b); scanCode && b != 'Z') {
    // The modifier stands alone ("ESC O 5 A") or after "1;".
    const std::optional<Parameters> parsed = ParseParameters(parameters_);
    const int modifier = !parsed ? 1 : (parsed->count >= 2 ? parsed->second : parsed->first);
    EmitExtended(*scanCode, modifier);
  } else if (const auto arrow = RxvtArrowScanCode(b); arrow && parameters_.empty()) {
    EmitExtended(*arrow, kModifierCtrl);
  } else if (b < 0x20 || b >= 0x7f) {
    EndUnfinished();
    Ground(b);
    return;
  }
  Reset();
}

void KeyDecoder::InUtf8(std::uint8_t b) {
  if ((b & 0xc0) != 0x80) {
    Reset();  // the character was cut: dropped, and this byte starts afresh
    Ground(b);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (b & 0x3f);
  if (--continuationLeft_ > 0) return;
  if (const auto byte = Cp437Byte(codePoint_)) Emit(std::string(1, static_cast<char>(*byte)));
  Reset();
}

void KeyDecoder::EmitExtended(int scanCode, int modifier) {
  Emit(keys::Extended(WithModifier(scanCode, modifier)));
}

void KeyDecoder::Emit(std::string key) {
  if (queue_.size() < kMaxQueued) queue_.push_back(std::move(key));
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  parameters_.clear();
  overlong_ = false;
  codePoint_ = 0;
  continuationLeft_ = 0;
}

}  // namespace sd
