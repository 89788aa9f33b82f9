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
constexpr int kScanF11 = 133;
constexpr int kScanF12 = 134;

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
    {23, kScanF11},          {24, kScanF12},
}};

// "ESC O x" from the numeric keypad in application mode: the key's own character.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxy";
constexpr std::string_view kKeypadChars = "*+,-./0123456789";

struct AltRow {
  std::string_view keys;
  int firstScanCode;
};

// The PC's Alt codes: the scan code of the key's position on the keyboard.
constexpr std::array<AltRow, 4> kAltRows = {{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
    {"1234567890", 120},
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

// Parameters of a key sequence: numbers separated by ';', nothing else (no
// private marker, no intermediate byte). Returns the first number (0 if
// empty), or nullopt when the parameters are of any other form.
std::optional<int> FirstParameter(std::string_view parameters) {
  int first = 0;
  bool inFirst = true;
  for (char c : parameters) {
    if (c == ';') {
      inFirst = false;
    } else if (c >= '0' && c <= '9') {
      if (inFirst && first < 1000) first = first * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return first;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, double now) {
  for (char c : bytes) Byte(static_cast<std::uint8_t>(c));
  if (!bytes.empty()) lastByte_ = now;
}

void KeyDecoder::Tick(double now) {
  if (state_ == State::kGround || now < Deadline()) return;
  if (state_ == State::kEsc) {
    Emit(keys::kEsc);
  } else if (state_ == State::kSs3 && parameters_.empty()) {
    Emit(keys::Extended(kScanAltO));
  }
  // Anything else left incomplete (Alt+[, a cut sequence, a cut UTF-8
  // character) is dropped.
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
      Reset();
      if (b >= 'A' && b <= 'E') {
        Emit(keys::Extended(keys::kScanF1 + (b - 'A')));
      } else if (b < 0x20 || b >= 0x7f) {
        Ground(b);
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
    Emit(keys::kEsc);  // Esc pressed twice: the first stands alone
  } else if (b >= 0x80) {
    Reset();  // Alt with a non-ASCII key: the key alone
    Ground(b);
  } else {
    if (const auto scanCode = AltScanCode(b)) Emit(keys::Extended(*scanCode));
    Reset();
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
    // is dropped, the byte itself is a key of its own.
    Reset();
    Ground(b);
  }
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
  const std::optional<int> first = overlong_ ? std::nullopt : FirstParameter(parameters_);
  if (final == '[' && parameters_.empty()) {
    state_ = State::kLinuxF;
    return;
  }
  if (first) {
    if (final == '~') {
      if (const auto scanCode = NumberScanCode(*first)) Emit(keys::Extended(*scanCode));
    } else if (parameters_.empty() || *first == 1) {
      // Letter keys carry their modifiers as "1;m"; any other number is a
      // report, not a key.
      if (const auto scanCode = LetterScanCode(final)) Emit(keys::Extended(*scanCode));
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
    Emit(keys::Extended(*scanCode));
  } else if (b < 0x20 || b >= 0x7f) {
    Reset();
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
