// Key texts as the keyboard delivers them: "" for none, one character for an
// ordinary key, two (0 and the PC scan code) for an extended key.
#pragma once

#include <string>
#include <string_view>

namespace sd::keys {

inline const std::string kNone;
inline const std::string kBackspace = "\x08";
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";

inline std::string Extended(int scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

enum ScanCode : int {
  kScanF1 = 59,  // F1 to F10 are 59 to 68
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

inline const std::string kUp = Extended(kScanUp);
inline const std::string kDown = Extended(kScanDown);
inline const std::string kLeft = Extended(kScanLeft);
inline const std::string kRight = Extended(kScanRight);
inline const std::string kHome = Extended(kScanHome);
inline const std::string kEnd = Extended(kScanEnd);
inline const std::string kPgUp = Extended(kScanPgUp);
inline const std::string kPgDn = Extended(kScanPgDn);
inline std::string F(int n) {
  return Extended(kScanF1 + n - 1);
}

inline std::string Ctrl(char letter) {
  return std::string(1, static_cast<char>(letter & 0x1f));
}

}  // namespace sd::keys
