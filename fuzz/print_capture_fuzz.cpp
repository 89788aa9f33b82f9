// Any printout, or any bytes at all, after a print request: the capture ends
// by itself; the window's frame, title and borders stay exactly in place, and
// nothing is written outside it; each data row shows 40 characters between
// its borders, and what the rows show is taken from the printout, line by
// line in order, NULs aside (no byte invented). A printout of well-formed lines, ended by
// CR LF, by CR alone, or carrying an LF CR inside a line, shows each line's
// last 40 characters, the last seven lines on rows 17 to 23 (no line lost).
//
// The first byte chooses: bit 0 raw bytes (else lines built from the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modes/demand/print_capture.h"
#include "tests/bench/bench.h"

namespace {

constexpr char kBorder = '\xBA';

std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}

// Lines of printable characters from the fuzzer's bytes: a byte below 8 ends
// a line, its value choosing the line end (CR LF, CR alone, or an LF CR that
// the line read keeps inside a line).
struct Printout {
  std::string bytes = "\x02";
  std::vector<std::string> lines;  // as the window shows them, before the cut to 40
};

Printout BuildPrintout(const std::uint8_t* data, std::size_t size) {
  Printout out;
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b >= 8) {
      const char c = static_cast<char>(' ' + b % 95);
      line.push_back(c);
      out.bytes.push_back(c);
      continue;
    }
    // An LF CR right after a line end would read as that line end's LF: it
    // goes inside lines only.
    switch (line.empty() ? 0 : b % 3) {
      case 0:
        out.bytes += "\r\n";
        break;
      case 1:
        out.bytes += "\r";
        break;
      case 2:
        out.bytes += "\n\r";  // not a line end: the line goes on
        line += "\n\r";
        continue;
    }
    out.lines.push_back(line);
    line.clear();
  }
  out.bytes += "\r\n";
  out.lines.push_back(line);
  return out;
}

std::string Shown(const std::string& line) {
  if (line.size() > 40) return line.substr(line.size() - 40);
  return line + Blanks(40 - line.size());
}

std::string RightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 2000) return 0;
  const bool raw = (data[0] & 1) != 0;
  Printout printout;
  if (raw) {
    printout.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    printout = BuildPrintout(data + 1, size - 1);
  }

  sd::bench::Bench b;
  sd::bench::ScriptedPeer peer;
  peer.At(0.05, printout.bytes);
  b.Attach(&peer);
  sd::Screen before;
  bool ended = false;
  b.Run([&](sd::Program& p) {
    p.port.Open(p.state.OpenSpec);
    before = p.screen();
    sd::PrintCapture(p);
    ended = true;
  });
  if (!ended) std::abort();  // the capture held the program
  const sd::Screen& s = b.screen();

  for (int row = 1; row <= 13; ++row) {
    if (s.Text(row) != before.Text(row) || s.Colours(row) != before.Colours(row)) std::abort();
  }
  const std::string frame = Blanks(19);
  if (s.Text(14, 1, 61) != frame + '\xC9' + std::string(40, '\xCD') + '\xBB') std::abort();
  if (s.Text(15, 1, 61) != frame + kBorder + sd::CaptureContent(12, "POLLING FOR DATA") + kBorder)
    std::abort();
  if (s.Text(16, 1, 61) != frame + '\xC7' + std::string(40, '\xC4') + '\xB6') std::abort();
  if (s.Text(24, 1, 61) != frame + '\xC8' + std::string(40, '\xCD') + '\xBC') std::abort();
  for (int row = 14; row <= 24; ++row) {
    if (s.Text(row, 62, 19) != Blanks(19)) std::abort();
    if (s.Colours(row) != std::string(80, 'n')) std::abort();
  }

  const std::vector<std::string> messages = {
      sd::CaptureContent(13, "NO SCALE COMM"), sd::CaptureContent(14, "READ ABORTED"),
      sd::CaptureContent(4, "No Start of Text (STX) Character")};
  std::vector<std::string> rows;
  for (int row = 17; row <= 23; ++row) {
    if (s.Text(row, 1, 20) != frame + kBorder || s.At(row, 61).ch != 0xBA) std::abort();
    rows.push_back(s.Text(row, 21, 40));
  }
  // What the rows show comes from the printout, in order (the line read drops NULs).
  std::string received;
  for (char c : printout.bytes) {
    if (c != '\0') received.push_back(c);
  }
  std::size_t from = 0;
  for (const std::string& content : rows) {
    bool message = false;
    for (const std::string& m : messages) message = message || content == m;
    if (message) continue;
    const std::string text = RightTrimmed(content);
    if (text.empty()) continue;
    const std::size_t at = received.find(text, from);
    if (at == std::string::npos) std::abort();
    from = at + text.size();
  }
  if (!raw) {
    // Every line, its last 40 characters, the last seven lines from row 17.
    const std::size_t count = printout.lines.size();
    const std::size_t first = count > 7 ? count - 7 : 0;
    for (std::size_t i = 0; i < 7; ++i) {
      const std::string want = first + i < count ? Shown(printout.lines[first + i]) : Blanks(40);
      if (rows[i] != want) std::abort();
    }
  }
  return 0;
}
