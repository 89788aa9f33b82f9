/*
 * Reads the current tare, shows it in the prompt for a new value, downloads what was typed and
 * frames it together with the tare read back. Both exchanges leave their answer in ResponseLine,
 * so the prompt has to be built before the download replaces it. A missing answer ends the action
 * at either point.
 */
#include "modes/host/send_chain_tare.h"

#include <array>
#include <string>

#include "modes/host/download_box.h"
#include "modes/host/host_exchange.h"
#include "modes/host/host_text.h"

namespace sd {

namespace {

constexpr int kTareDigits = 8;
// The width of the first result row with an eight-character entry: 8 blanks + 8 + 31 characters of
// text + 8 blanks = 55.
constexpr int kResultInner = 55;

constexpr std::array<std::string_view, 4> kExplanation = {
    host::kExplanationLine1,
    host::kExplanationLine2,
    " size, a chain tare weight of 25 lb must be downloaded to the 3160 as 2500 ",
    " Tare weights that do not match the increment size will be ignored.        ",
};

}  // namespace

void SendChainTare(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  screen.SetWindow(14, 24);
  screen.ClearWindow();

  SendHostRequest(program, kReadTare);
  AwaitHostResponse(program);
  // The wait has already cleared the window and written its message, so nothing is added here.
  if (s.responseReceived != 1) return;

  const std::string entryText = host::EnterDownloadValue(
      program, kExplanation,
      "Current tare = " + ResponseField(s.ResponseLine, kWeightFieldLength) +
          ".  Enter chain tare to be added to current Tare.",
      kTareDigits);
  if (entryText.empty()) return;  // Esc: the entry has cleared rows 14 to 24

  // The read-back repeats the request of the first read, so the verified value below is the
  // device's answer and not an echo of the typed digits.
  host::DownloadAndReadBack(program, DownloadChainTareRequest(entryText), std::string(kReadTare));
  if (s.responseReceived != 1) return;

  host::WriteCentredLine(screen, host::TopBorder(kResultInner));
  host::WriteCentredLine(
      screen, host::Framed(std::string(8, ' ') + entryText + " chain tare weight sent to 3160" +
                           std::string(8, ' ')));
  host::WriteCentredLine(screen, host::Framed("   Verified tare weight of " +
                                              ResponseField(s.ResponseLine, kWeightFieldLength) +
                                              " read from 3160     "));
  // Without a line end, so that the window does not scroll.
  host::WriteCentred(screen, host::BottomBorder(kResultInner));
}

}  // namespace sd
