/*
 * Makes records out of decoded frames, printouts and host answers. Each record starts with the
 * time, the instrument and the port, and its other fields follow in a fixed order. Weights go in
 * twice, as a number through NumberText (null when the text is none) and as escaped text.
 * RereadContinuous refills a continuous record by field number, so it depends on the order of the
 * Add calls in ContinuousReading, and the two must be changed together.
 */
#include "read/readings.h"

#include <cstdint>
#include <variant>

#include "protocol/continuous_frame.h"
#include "protocol/host_message.h"
#include "protocol/status_bytes.h"

namespace sd::read {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// Drops blanks only, not tabs, and returns a view into the caller's text. For "  12 " the first
// kept place is 2 and the last 3, so 3 - 2 + 1 = 2 characters remain.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

Value NumberOrNull(std::string_view shown) {
  if (std::optional<Number> number = NumberText(shown)) return *std::move(number);
  return nullptr;
}

}  // namespace

void AppendEscaped(std::string& text, std::string_view bytes) {
  // Written in place, in room for the longest escape of every byte.
  const std::size_t from = text.size();
  // Four characters is the length of \xHH. The resize may move the text, so the write pointer is
  // taken after it, and `bytes` must not be a view into `text`.
  text.resize(from + 4 * bytes.size());
  char* out = text.data() + from;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned value matters: as a signed char, a byte of 0x80 or more would be negative. 0x7F
    // (DEL) is escaped too.
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      *out++ = c;
    } else if (u == '\\') {
      *out++ = '\\';
      *out++ = '\\';
    } else {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHex[u >> 4];
      *out++ = kHex[u & 15];
    }
  }
  // Cuts off the unused room: "A", STX and a backslash take 1 + 4 + 2 = 7 of the 12 characters
  // reserved.
  text.resize(static_cast<std::size_t>(out - text.data()));
}

std::string EscapedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  AppendEscaped(text, bytes);
  return text;
}

// Works on the text alone, never through a double, so no digit is rounded: "- 007.50" becomes
// "-7.50".
std::optional<Number> NumberText(std::string_view shown) {
  std::string_view text = Trimmed(shown);
  std::string number;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') number = "-";
    text = Trimmed(text.substr(1));
  }
  // Without a point, `whole` is the entire text. With two, the second one lands in `fraction` and
  // fails the digit test.
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // Refuses an empty field, a lone sign and a lone point.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  for (std::string_view part : {whole, fraction}) {
    for (char c : part) {
      if (!Digit(c)) return std::nullopt;
    }
  }
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  // JSON wants a digit before the point, so ".5" becomes "0.5". It wants one after it as well, so
  // "12." becomes "12".
  if (whole.empty()) {
    number += '0';
  } else {
    number += whole;
  }
  if (!fraction.empty()) {
    number += '.';
    number += fraction;
  }
  return Number{std::move(number)};
}

std::optional<Reading> ContinuousReading(const RecordHead& head, std::string_view line) {
  const std::optional<ContinuousFrame> frame = DecodeContinuousFrame(line);
  if (!frame) return std::nullopt;
  // Fourteen fields follow, numbered 0 to 13 in the order they are added; RereadContinuous writes
  // to them by those numbers.
  Reading reading{Record(14), false, {}};
  Record& r = reading.record;
  r.Add("time", head.time);
  r.Add("instrument", head.instrument);
  r.Add("port", head.port);
  r.Add("weight", NumberOrNull(frame->weightText));
  r.Add("weight_text", EscapedText(frame->weightText));
  r.Add("tare", NumberOrNull(frame->tareText));
  r.Add("tare_text", EscapedText(frame->tareText));
  r.Add("unit", std::string(frame->kg ? "kg" : "lb"));
  r.Add("mode", std::string(frame->net ? "net" : "gross"));
  r.Add("over", frame->over);
  r.Add("motion", frame->motion);
  r.Add("print", frame->print);
  r.Add("decimal_code", static_cast<long long>(frame->decimalCode));
  r.Add("raw", EscapedText(kFrameStart + std::string(line) + kFrameEnd));
  reading.motion = frame->motion;
  // Kept so that RereadContinuous can tell which bytes of the next frame differ.
  reading.line.assign(line);
  return reading;
}

bool RereadContinuous(Reading& reading, std::string_view time, std::string_view line) {
  const std::optional<ContinuousFrame> frame = DecodeContinuousFrame(line);
  if (!frame) return false;
  // The fields in ContinuousReading's order; the instrument and the port
  // are the head's and stay. What the status bytes give, and each weight
  // field, is set again only where those bytes are not the last line's: a
  // settling load changes the weight alone.
  Record& r = reading.record;
  r.SetTime(time);
  // A view into reading.line, so every comparison must be done before that line is replaced at the
  // end.
  const std::string_view before = reading.line;
  const bool statusSame = before.substr(0, 3) == line.substr(0, 3);
  // A line may end before a weight field does; past its end this gives an empty view, where substr
  // alone would throw.
  const auto part = [](std::string_view text, std::size_t from) {
    return from < text.size() ? text.substr(from, 6) : std::string_view{};
  };
  // The status is bytes 0 to 2, the weight starts at 3 and the tare at 9. A changed status byte
  // counts as a change of both fields, even when their own bytes are equal.
  const auto sameField = [&](std::size_t from) {
    return statusSame && part(before, from) == part(line, from);
  };
  // `number` is the numeric field and the one after it holds its text: 3 and 4 for the weight, 5
  // and 6 for the tare.
  const auto shown = [&](std::size_t number, std::string_view text) {
    std::string& escaped = r.RewriteText(number + 1);
    escaped.clear();
    AppendEscaped(escaped, text);
    r.Set(number, NumberOrNull(text));
  };
  if (!sameField(3)) shown(3, frame->weightText);
  if (!sameField(9)) shown(5, frame->tareText);
  if (!statusSame) {
    r.SetText(7, frame->kg ? "kg" : "lb");
    r.SetText(8, frame->net ? "net" : "gross");
    r.Set(9, frame->over);
    r.Set(10, frame->motion);
    r.Set(11, frame->print);
    r.Set(12, static_cast<long long>(frame->decimalCode));
  }
  // The raw frame, written anew in the text the field holds.
  static_assert(kFrameStart == '\x02' && kFrameEnd == '\r');
  std::string& raw = r.RewriteText(13);
  raw.assign("\\x02");  // STX, escaped
  AppendEscaped(raw, line);
  raw += "\\x0D";  // CR
  reading.motion = frame->motion;
  reading.line.assign(line);
  return true;
}

// The lines stay text, one element each; a printout without lines gives an empty list.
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
  Reading reading{Record(24), false, {}};
  Record& r = reading.record;
  r.Add("time", head.time);
  r.Add("instrument", head.instrument);
  r.Add("port", head.port);
  // The address comes as its digit character: '2' is written as the number 2.
  r.Add("address", static_cast<long long>(address - '0'));
  constexpr std::array<const char*, 3> kNames = {"gross", "tare", "net"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string value = ResponseField(answers[i], kWeightFieldLength);
    r.Add(kNames[i], NumberOrNull(value));
    r.Add(std::string(kNames[i]) + "_text", EscapedText(value));
  }
  // Null conditions when the answer is too short to hold both status bytes.
  const std::optional<StatusBytes> status = DecodeStatusBytes(answers[3]);
  const auto word = [&status](const char* name, const char* set, const char* clear) -> Value {
    if (!status) return nullptr;
    return std::string(status->Has(name) ? set : clear);
  };
  r.Add("unit", word("kg", "kg", "lb"));
  r.Add("mode", word("net", "net", "gross"));
  // One boolean for each of the other conditions, by its own name.
  for (const StatusCondition& condition : kStatusConditions) {
    // These two are already told by `unit` and `mode`.
    if (condition.name == "kg" || condition.name == "net") continue;
    r.Add(std::string(condition.name), status ? Value(status->Has(condition)) : Value(nullptr));
  }
  // Null says that the status could not be decoded, as distinct from a list of sentences.
  if (status) {
    Texts sentences;
    for (const std::string& sentence : StatusSentences(*status)) sentences.push_back(sentence);
    r.Add("status", std::move(sentences));
  } else {
    r.Add("status", nullptr);
  }
  // Added even when the answer was too short to decode, so the record still shows what came.
  r.Add("status_text", EscapedText(answers[3]));
  // Without status bytes the reading counts as not in motion.
  reading.motion = status && status->Has("motion");
  return reading;
}

}  // namespace sd::read
