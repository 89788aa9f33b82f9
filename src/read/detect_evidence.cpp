#include "read/detect_evidence.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

namespace sd::read {

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr std::size_t kFrameSize = 17;
// A line of text this long ended by CR or LF is unlikely to be noise.
constexpr std::size_t kShortestLine = 6;

// How a receiver at 8 data bits without parity reads each format's bit 7.
enum class Bit7 { kData, kEven, kOdd, kOne };

struct Format {
  char parity;
  int dataBits;
  Bit7 bit7;
};
constexpr std::array<Format, 4> kFormatsAt8N1 = {{
    {'N', 8, Bit7::kData},
    {'E', 7, Bit7::kEven},
    {'O', 7, Bit7::kOdd},
    {'N', 7, Bit7::kOne},
}};

bool Printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u <= 0x7F;
}

// A character an instrument's frames and lines are made of.
bool Plausible(char c) {
  return Printable(c) || c == '\r' || c == '\n' || c == kStx || c == kEtx || c == '\t';
}

bool FrameAt(std::string_view s, std::size_t i) {
  if (i + kFrameSize > s.size() || s[i] != kStx || s[i + kFrameSize - 1] != '\r') return false;
  if (s[i + 1] < '0' || s[i + 1] > '7') return false;
  for (std::size_t k = 2; k <= 3; ++k) {
    if (s[i + k] < 0x20 || s[i + k] > 0x3F) return false;
  }
  for (std::size_t k = 4; k < kFrameSize - 1; ++k) {
    const char c = s[i + k];
    if (!(c >= '0' && c <= '9') && c != ' ' && c != '-' && c != '.') return false;
  }
  return true;
}

// "2 UC   12.34", "2 UI@A": the address, a blank, U and the command letter, a value.
bool HostResponse(std::string_view line) {
  return line.size() >= 6 && line.size() <= 16 && line[0] >= '2' && line[0] <= '9' &&
         line[1] == ' ' && line[2] == 'U' && line[3] >= 'B' && line[3] <= 'O';
}

// Counts the frames and lines of `s`, in which a byte that does not fit the
// format has been replaced by a NUL, so that no frame spans it; returns
// where the first of them begins (npos: none).
std::size_t CountFrames(std::string_view s, Evidence& e) {
  std::size_t lineStart = 0;
  std::size_t first = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (FrameAt(s, i)) {
      first = std::min(first, i);
      ++e.frames;
      i += kFrameSize - 1;
      lineStart = i + 1;
      continue;
    }
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      const std::string_view line = s.substr(lineStart, i - lineStart);
      const bool counted = (c == '\r' && HostResponse(line)) || line.size() >= kShortestLine;
      if (counted) first = std::min(first, lineStart);
      if (c == '\r' && HostResponse(line)) {
        ++e.responses;
      } else if (line.size() >= kShortestLine) {
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
          ++e.printLines;
          ++i;
        } else {
          ++e.textLines;
        }
      }
      lineStart = i + 1;
    } else if (!Printable(c)) {
      lineStart = i + 1;  // STX and anything else start a line afresh
    }
  }
  return first;
}

Evidence WeighFormat(std::string_view bytes, Bit7 bit7) {
  Evidence e;
  std::string read;
  read.reserve(bytes.size());
  for (char raw : bytes) {
    const auto u = static_cast<unsigned char>(raw);
    ++e.bytes;
    if (u == 0) {
      ++e.errors;
      read.push_back('\0');
      continue;
    }
    bool fits = true;
    switch (bit7) {
      case Bit7::kData:
        break;
      case Bit7::kEven:
        fits = (std::popcount(static_cast<unsigned>(u)) & 1) == 0;
        break;
      case Bit7::kOdd:
        fits = (std::popcount(static_cast<unsigned>(u)) & 1) == 1;
        break;
      case Bit7::kOne:
        fits = (u & 0x80) != 0;
        break;
    }
    const char c = static_cast<char>(bit7 == Bit7::kData ? u : (u & 0x7F));
    fits = fits && Plausible(c);
    if (fits) {
      ++e.fitting;
      if (Printable(c) || c == '\r' || c == '\n') ++e.printable;
    }
    read.push_back(fits ? c : '\0');
  }
  const std::size_t first = CountFrames(read, e);
  if (first != std::string::npos) {
    e.sinceFirst = static_cast<long>(read.size() - first);
    e.fittingSinceFirst = static_cast<long>(std::count_if(
        read.begin() + static_cast<long>(first), read.end(), [](char c) { return c != 0; }));
  }
  return e;
}

}  // namespace

std::vector<Candidate> Weigh(std::string_view bytes, const LineSettings& heard) {
  std::vector<Candidate> candidates;
  if (heard.dataBits == 8) {
    for (const Format& f : kFormatsAt8N1) {
      candidates.push_back({{heard.baud, f.parity, f.dataBits, 1}, WeighFormat(bytes, f.bit7)});
    }
  } else {
    // Heard at 7 data bits: the bytes are what they are.
    candidates.push_back({{heard.baud, heard.parity, 7, 1}, WeighFormat(bytes, Bit7::kData)});
  }
  return candidates;
}

bool Convincing(const Evidence& e) {
  // The listen may begin in the middle of a frame, and a receiver that comes
  // in on a line that never pauses may take a while to fall in step: what
  // counts is how the bytes fit from the first whole frame on. A frame of a
  // known kind needs most of them; lines of text, which noise forms more
  // easily, need two (a printout has three) and almost all of them.
  const bool most = e.fittingSinceFirst * 10 >= e.sinceFirst * 6;
  const bool almostAll = e.fittingSinceFirst * 4 >= e.sinceFirst * 3;
  if (e.frames + e.responses > 0) return most;
  if (e.printLines >= 2) return most;
  return e.textLines + e.printLines >= 2 && almostAll;
}

std::string Account(const Evidence& e) {
  std::string text;
  auto add = [&text](long n, const char* one, const char* many) {
    if (n == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + " " + (n == 1 ? one : many);
  };
  add(e.frames, "continuous frame", "continuous frames");
  add(e.responses, "host response", "host responses");
  add(e.printLines, "printout line", "printout lines");
  add(e.textLines, "line of text", "lines of text");
  if (text.empty()) text = "no whole frame";
  text += ", " + std::to_string(e.fitting) + " of " + std::to_string(e.bytes) + " bytes fit";
  if (e.errors > 0) text += ", " + std::to_string(e.errors) + " read as errors";
  return text;
}

}  // namespace sd::read
