// What sysfs and /dev/serial/by-id say about a serial port, read as text
// from outside the program: a USB device names itself, so its product and
// serial strings may hold any byte. Each function takes the raw text and
// gives something safe to print and to build a path from; none fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sd {

// The tty names in /sys/class/tty/console/active ("tty0 ttyS0\n"): blank-
// separated; a name with anything but letters, digits, '_', '-' or '.' (or
// one that is "." or "..") is dropped.
std::vector<std::string> ConsoleNames(std::string_view active);
// A ttyS port's UART type ("4\n"); nullopt when the text is no number.
std::optional<int> UartType(std::string_view text);
// A tty's device number as its `dev` attribute gives it ("4:64\n"): major
// and minor; nullopt when the text is not two decimal numbers and a colon.
std::optional<std::pair<unsigned, unsigned>> DeviceNumber(std::string_view text);
// A sysfs attribute as a short printable text: its first line, blanks at the
// ends trimmed, every byte outside printable ASCII shown as '?', at most `most`
// characters.
std::string SysfsText(std::string_view text, std::size_t most = 64);
// Where a symbolic link in `linkDir` (absolute) whose text is `target`
// points, resolved lexically: "." and ".." taken out, no "//", absolute.
std::string LinkTarget(std::string_view linkDir, std::string_view target);

}  // namespace sd
