#include "read/readings.h"

#include <cstdint>

#include "modes/continuous/continuous_frame.h"
#include "modes/host/host_text.h"
#include "modes/host/read_status_bytes.h"

namespace sd::read {

namespace {

constexpr std::size_t kHostValueLength = 8;  // the last 8 characters of an answer
constexpr char kHex[] = "0123456789ABCDEF";

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

Value NumberOrNull(std::string_view shown) {
  if (std::optional<Number> number = NumberText(shown)) return *std::move(number);
  return nullptr;
}

// The flags of a decoded frame, as the marker row shows them: "^" under LB,
// KG, GROSS, NET, OVER, MOTION and PRINT, 8 columns apart.
struct FrameFlags {
  bool kg, net, over, motion, print;
};

FrameFlags FlagsOf(const ContinuousFrame& frame) {
  const auto marked = [&frame](std::size_t i) {
    return i * 8 < frame.markerRow.size() && frame.markerRow[i * 8] == '^';
  };
  return {marked(1), marked(3), marked(4), marked(5), marked(6)};
}

// The text between a description line's borders, without its outer blanks.
std::string Sentence(const std::string& line) {
  return std::string(Trimmed(std::string_view(line).substr(1, line.size() - 2)));
}

}  // namespace

std::string EscapedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (u >= 0x20 && u < 0x7F) {
      text += c;
    } else {
      text += "\\x";
      text += kHex[u >> 4];
      text += kHex[u & 15];
    }
  }
  return text;
}

std::optional<Number> NumberText(std::string_view shown) {
  std::string_view text = Trimmed(shown);
  std::string number;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') number = "-";
    text = Trimmed(text.substr(1));
  }
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  for (std::string_view part : {whole, fraction}) {
    for (char c : part) {
      if (!Digit(c)) return std::nullopt;
    }
  }
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  number += whole.empty() ? "0" : std::string(whole);
  if (!fraction.empty()) number += "." + std::string(fraction);
  return Number{number};
}

std::optional<Reading> ContinuousReading(const RecordHead& head, std::string_view line) {
  const std::optional<ContinuousFrame> frame = DecodeContinuousFrame(line);
  if (!frame) return std::nullopt;
  const FrameFlags flags = FlagsOf(*frame);
  Reading reading;
  Record& r = reading.record;
  r.Add("time", head.time);
  r.Add("instrument", head.instrument);
  r.Add("port", head.port);
  r.Add("weight", NumberOrNull(frame->weightText));
  r.Add("weight_text", EscapedText(frame->weightText));
  r.Add("tare", NumberOrNull(frame->tareText));
  r.Add("tare_text", EscapedText(frame->tareText));
  r.Add("unit", std::string(flags.kg ? "kg" : "lb"));
  r.Add("mode", std::string(flags.net ? "net" : "gross"));
  r.Add("over", flags.over);
  r.Add("motion", flags.motion);
  r.Add("print", flags.print);
  r.Add("decimal_code", static_cast<long long>(static_cast<unsigned char>(line[0]) & 7));
  r.Add("raw", EscapedText("\x02" + std::string(line) + "\r"));
  reading.motion = flags.motion;
  return reading;
}

Record PrintoutRecord(const RecordHead& head, const std::vector<std::string>& lines) {
  Record r;
  r.Add("time", head.time);
  r.Add("instrument", head.instrument);
  r.Add("port", head.port);
  Texts texts;
  for (const std::string& line : lines) texts.push_back(EscapedText(line));
  r.Add("lines", std::move(texts));
  return r;
}

Reading HostReading(const RecordHead& head, char address,
                    const std::array<std::string, 4>& answers) {
  Reading reading;
  Record& r = reading.record;
  r.Add("time", head.time);
  r.Add("instrument", head.instrument);
  r.Add("port", head.port);
  r.Add("address", static_cast<long long>(address - '0'));
  constexpr std::array<const char*, 3> kNames = {"gross", "tare", "net"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string value = host::LastCharacters(answers[i], kHostValueLength);
    r.Add(kNames[i], NumberOrNull(value));
    r.Add(std::string(kNames[i]) + "_text", EscapedText(value));
  }
  const std::string& status = answers[3];
  const auto description = BuildStatusDescription(status);
  // Status byte A is the 5th character of the answer, B the 6th.
  const auto bit = [&](std::size_t at, int n) -> Value {
    if (!description) return nullptr;
    return (static_cast<std::uint8_t>(status[at]) >> n & 1) != 0;
  };
  const auto text = [&](std::size_t at, int n, const char* set, const char* clear) -> Value {
    if (!description) return nullptr;
    return std::string(std::get<bool>(bit(at, n)) ? set : clear);
  };
  r.Add("mode", text(4, 0, "net", "gross"));
  r.Add("negative", bit(4, 1));
  r.Add("over", bit(4, 2));
  r.Add("motion", bit(4, 3));
  r.Add("unit", text(4, 4, "kg", "lb"));
  r.Add("zero_captured", bit(4, 5));
  for (int n = 0; n < 4; ++n) r.Add("setpoint" + std::to_string(n + 1), bit(5, n));
  if (description) {
    r.Add("status", Texts{Sentence((*description)[1]), Sentence((*description)[2]),
                          Sentence((*description)[3])});
  } else {
    r.Add("status", nullptr);
  }
  r.Add("status_text", EscapedText(status));
  reading.motion = description && std::get<bool>(bit(4, 3));
  return reading;
}

}  // namespace sd::read
