// The search for an instrument's line settings: the port is opened once and
// set anew in place for each candidate, from the common speeds to the rare,
// listening at each for about one frame period plus one frame's time, as a
// receiver at 8 data bits without parity (which tells the 7-bit formats by
// their bit 7), and stops as soon as one candidate alone gives whole frames.
// An instrument that only answers is asked, at each speed, for the 3160's
// status (a request that changes nothing) in each format. The listens grow
// longer round after round, for instruments that send seldom, until the
// time given runs out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "port/serial_device.h"
#include "read/detect_evidence.h"

namespace sd::read {

// The port as the search uses it. Faults are thrown as DeviceFault.
class DetectPort {
 public:
  virtual ~DetectPort() = default;
  virtual double Now() = 0;
  // Sets the line anew without closing the port; what came before is dropped.
  virtual void SetLine(const LineSettings& line) = 0;
  virtual void Write(std::string_view bytes) = 0;
  // Waits until bytes arrive or `until` (on Now()'s clock) and appends what
  // arrived to `out`.
  virtual void Await(double until, std::string& out) = 0;
};

struct DetectOptions {
  double seconds = 10;     // the search gives up after this long
  bool probeHost = false;  // ask a 3160 host port at `address` at each candidate
  int address = 2;
};

// One listen at one setting, and what each format would have read.
struct Listen {
  LineSettings heard;
  double at = 0;       // since the search began
  double seconds = 0;  // how long it listened
  long bytes = 0;
  long lineEndsBit7 = 0;  // CR and LF read with bit 7 set
  bool paused = false;    // the line fell quiet at some moment of the listen
  std::vector<Candidate> candidates;
};

struct DetectResult {
  enum class Outcome { kFound, kNothing, kUnclear };
  Outcome outcome = Outcome::kNothing;
  Candidate found;              // kFound: the settings, with 1 stop bit (see StopBitsNote)
  std::vector<Candidate> best;  // kUnclear: the best candidates, best first
  std::vector<Listen> listens;  // every listen, in order
  double elapsed = 0;           // seconds the search took
  double seconds = 0;           // the time it was given
};

// The speeds tried, in the order of the first round.
const std::vector<int>& DetectSpeeds();

// The physical least time in which a search could see one continuous frame
// at every speed: the sum over the speeds of one frame period and one
// frame's time at 11 bits a character.
double LeastSearchTime(double framePeriod);

DetectResult Detect(DetectPort& port, const DetectOptions& options);

// The stop-bits ambiguity, in one sentence.
std::string StopBitsNote();

}  // namespace sd::read
