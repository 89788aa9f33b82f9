// Any bytes from the program to a simulated instrument, in pieces at
// advancing times: the 3160 host port answers only in its own form (the
// address, a blank, the two letters, a value of the width the letters give,
// CR), at most once per CR received; the 3197 parts counter sends nothing but
// whole printouts of its five lines. After the noise, a CR and then a valid
// request get exactly one answer of that form: no noise leaves a parser stuck.
//
// The first byte chooses the instrument, the second the time between pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sim/host_port.h"
#include "sim/parts_counter.h"

namespace {

// Everything the instrument puts on the line once it has nothing more due.
std::string Drain(sd::sim::Instrument& instrument, double& now) {
  std::string out;
  for (int i = 0; i < 100000; ++i) {
    const double next = instrument.NextTransmit(now);
    if (next == sd::sim::kNever) return out;
    if (next > now) now = next;
    out += instrument.Transmit(now);
  }
  std::abort();  // an instrument that never falls quiet on its own
}

std::vector<std::string> Split(std::string_view text, std::string_view end) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(end, from)) != std::string_view::npos;
       from = at + end.size()) {
    parts.emplace_back(text.substr(from, at - from));
  }
  if (from != text.size()) std::abort();  // a line left without its end
  return parts;
}

// "2 UC" and 8 characters, "2 UI" and two status bytes, "2 UL" and 7.
void CheckHostAnswer(const std::string& line) {
  if (line.size() < 4 || line.compare(0, 3, "2 U") != 0) std::abort();
  const char letter = line[3];
  const std::string value = line.substr(4);
  if (letter >= 'B' && letter <= 'E') {
    if (value.size() != 8) std::abort();
  } else if (letter == 'I') {
    if (value.size() != 2) std::abort();
    for (char c : value) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x40) std::abort();
    }
  } else if (letter >= 'L' && letter <= 'O') {
    if (value.size() != 7) std::abort();
  } else {
    std::abort();
  }
}

// STX, then GROSS, TARE, NET, APW and COUNT lines, each ended by CR LF.
std::size_t CheckPrintouts(const std::string& out) {
  static const char* const kLabels[] = {"GROSS", "TARE", "NET", "APW", "COUNT"};
  const std::vector<std::string> lines = Split(out, "\r\n");
  if (lines.size() % 5 != 0) std::abort();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (i % 5 == 0) {
      if (line.empty() || line[0] != '\x02') std::abort();
      line.erase(0, 1);
    }
    if (line.rfind(kLabels[i % 5], 0) != 0) std::abort();
  }
  return lines.size() / 5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool host = (data[0] & 1) != 0;
  const double spacing = data[1] * 0.001;
  const std::string_view noise(reinterpret_cast<const char*>(data + 2), size - 2);

  sd::sim::HostPort hostPort;
  sd::sim::PartsCounter partsCounter;
  sd::sim::Instrument& instrument =
      host ? static_cast<sd::sim::Instrument&>(hostPort) : partsCounter;
  instrument.SetLine(9600, 10);
  double now = 0;
  std::string out;
  for (std::size_t at = 0; at < noise.size(); at += 5) {
    instrument.Receive(now, noise.substr(at, 5));
    now += spacing;
    out += instrument.Transmit(now);
  }
  // A CR ends whatever the noise left unfinished (and may answer it).
  instrument.Receive(now, "\r");
  out += Drain(instrument, now);

  const std::string request = host ? "\x02"
                                     "2UC\r"
                                   : "P\r";
  instrument.Receive(now, request);
  const std::string answer = Drain(instrument, now);

  if (host) {
    std::size_t crs = 1;  // the one that ended the noise
    for (char c : noise) crs += c == '\r';
    const std::vector<std::string> lines = Split(out, "\r");
    if (lines.size() > crs) std::abort();
    for (const std::string& line : lines) CheckHostAnswer(line);
    const std::vector<std::string> answered = Split(answer, "\r");
    if (answered.size() != 1 || answered[0].compare(0, 4, "2 UC") != 0) std::abort();
    CheckHostAnswer(answered[0]);
  } else {
    CheckPrintouts(out);
    if (CheckPrintouts(answer) != 1) std::abort();
  }
  return 0;
}
