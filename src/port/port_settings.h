// PortSettings: the serial and host settings, held as the texts that are
// pasted into the open string and the status line.
#pragma once

#include <string>

namespace sd {

struct PortSettings {
  std::string comPort = "COM1:";
  std::string baudRate = "9600";
  std::string parity = "E";
  std::string dataBits = "7";
  std::string stopBits = "1";
  std::string hostAddress = "2";
  int LineEndMode = -1;                   // -1: a typed CR goes out alone; +1: an LF follows it
  std::string LineEndLabel = "<CR>    ";  // the status line's words for LineEndMode
  bool operator==(const PortSettings&) const = default;

  // Sets LineEndMode and its label together.
  void SetLineEndMode(int mode) {
    LineEndMode = mode;
    LineEndLabel = mode == +1 ? "<CR><LF>" : "<CR>    ";
  }
};

}  // namespace sd
