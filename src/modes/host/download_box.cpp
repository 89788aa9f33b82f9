/*
 * Draws the form for typing a host download value, then sends the download and requests a
 * read-back. A caller must check the entered text for empty before building a download from it.
 */
#include "modes/host/download_box.h"

#include "console/numeric_entry.h"
#include "modes/host/host_exchange.h"
#include "modes/host/host_text.h"

namespace sd::host {

namespace {
// Framed is given no width, so a line of any other length would not meet the corners.
constexpr int kExplanationInner = 75;
}

void WriteExplanationBox(Screen& screen, const std::array<std::string_view, 4>& lines) {
  WriteCentredLine(screen, TopBorder(kExplanationInner));
  for (std::string_view line : lines) WriteCentredLine(screen, Framed(line));
  WriteCentredLine(screen, BottomBorder(kExplanationInner));
}

void WriteEntryBox(Screen& screen, int fieldWidth) {
  const int inner = fieldWidth + 1;
  WriteCentredLine(screen, TopBorder(inner));
  WriteCentredLine(screen, Framed(std::string(static_cast<std::size_t>(inner), ' ')));
  WriteCentredLine(screen, BottomBorder(inner));
}

std::string EnterDownloadValue(Program& program, const std::array<std::string_view, 4>& explanation,
                               const std::string& prompt, int digits) {
  Screen& screen = program.screen();
  WriteExplanationBox(screen, explanation);
  WriteCentredLine(screen, prompt);
  int fieldWidth = digits;
  WriteEntryBox(screen, fieldWidth);
  // From row 14 the explanation takes rows 14 to 19, the prompt 20 and the entry box 21 to 23, so
  // its inside is row 22.
  screen.Move(22, 38);
  std::string entryText;
  NumericEntry(program.console, program.state.NumericKeys, "", fieldWidth, 1, entryText);
  if (entryText.empty()) return entryText;
  // ClearWindow acts on the current window, so stopping at row 20 spares the box.
  screen.SetWindow(14, 20);
  screen.ClearWindow();
  screen.SetWindow(20, 24);
  return entryText;
}

void DownloadAndReadBack(Program& program, const std::string& download,
                         const std::string& readBack) {
  SendHostRequest(program, download);
  // Stamped after the send, so that the pause follows the download.
  program.state.waitStart = program.console.Now();
  HostPause(program);
  SendHostRequest(program, readBack);
  AwaitHostResponse(program);
}

}  // namespace sd::host
