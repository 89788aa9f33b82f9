// RemoteDisplay: the indicator's continuous output shown as a remote display.
// Every frame the indicator sends is decoded into weight, tare, sign and the
// seven status markers of the panel; when no frame starts for more than a
// second the panel says so and the channel is opened anew. Every key but Esc
// goes to the instrument as typed. RemoteDisplay itself is declared with the
// other modes in modes/modes.h.
#pragma once

#include <string>

#include "modes/modes.h"
#include "protocol/continuous_frame.h"

namespace sd {

// The panel's marker row: "^" or a blank under LB, KG, GROSS, NET, OVER,
// MOTION and PRINT, 8 columns apart.
std::string PanelMarkers(const ContinuousFrame& frame);

// How the frames have been coming, kept from one frame read to the next.
struct FramePace {
  double lastTaken = -1e300;  // when the last whole frame was taken
  bool unbroken = false;      // its STX came right behind the CR of the one before
  // The text of the last frame taken while its drawing is kept back: a later
  // frame would draw over it before any screen could show it. Drawn by
  // DrawTakenFrame, which the remote display has the console call before it
  // shows the screen.
  std::string undrawn;
};

// Waits for one frame and takes it to be shown (pace.undrawn, with the
// console told that drawing is kept back), or, after more than 1.0 s without the
// start of a frame, reopens the channel with LF insertion and shows the
// time-out message. The keyboard is not looked at meanwhile.
void ReadContinuousFrame(Program& program, FramePace& pace);

// Draws the frame that ReadContinuousFrame took last, if it is not drawn yet.
void DrawTakenFrame(Program& program, FramePace& pace);

}  // namespace sd
