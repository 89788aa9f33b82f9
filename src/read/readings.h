// Readings: what the instruments send, turned into records. The formats are
// decoded by the modes' own decoders; this file only names the fields and
// writes their values as the read command promises them: numbers with the
// instrument's own digits, texts exactly as the screen shows them (with the
// line's bytes made safe), flags as booleans.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read/record.h"

namespace sd::read {

// What starts every record.
struct RecordHead {
  std::string time;        // ISO 8601 local time with its offset, to the microsecond
  std::string instrument;  // "continuous", "indicator", "parts-counter", "host"
  std::string port;        // the port as the command line named it
};

// Bytes from the line as printable ASCII: printable characters as they are,
// a backslash doubled, and every other byte as \xHH (STX is \x02). So no
// record carries a control byte to the terminal of whoever reads it, and no
// byte is lost.
std::string EscapedText(std::string_view bytes);
// The same, appended to `text`.
void AppendEscaped(std::string& text, std::string_view bytes);

// The number a weight text shows, as JSON writes it: blanks around it and
// between its sign and its digits dropped, leading zeros dropped (one kept
// before the point), every digit after the point kept. Nothing when the text
// is no number (dashes, letters, an empty field).
std::optional<Number> NumberText(std::string_view shown);

// A decoded reading: its record, and whether the instrument was in motion.
struct Reading {
  Record record;
  bool motion = false;
  std::string line;  // a continuous frame's: the line it was read from
};

// A continuous frame: `line` is what came between STX and CR. Nothing when
// the line is too short to hold the status bytes.
std::optional<Reading> ContinuousReading(const RecordHead& head, std::string_view line);

// The reading of another continuous frame into `reading`, one that
// ContinuousReading made: the same record as ContinuousReading would make
// with the same head at the time `time`, its fields set in place. false, and
// `reading` no reading, when the line is too short to hold the status bytes.
bool RereadContinuous(Reading& reading, std::string_view time, std::string_view line);

// A printout's lines, in order, without their line ends.
Record PrintoutRecord(const RecordHead& head, const std::vector<std::string>& lines);

// The 3160's answers to "UC", "UD", "UE" (gross, tare, net) and "UI" (the
// status bytes). The status conditions are null when the "UI" answer is too
// short to hold both bytes.
Reading HostReading(const RecordHead& head, char address,
                    const std::array<std::string, 4>& answers);

}  // namespace sd::read
