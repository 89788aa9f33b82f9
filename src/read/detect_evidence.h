// What one listen at one speed says about the instrument's line format. A
// receiver at 8 data bits without parity reads a 7-bit character's parity
// bit as bit 7, so one listen tells the formats apart: under even parity
// every byte has an even number of ones, under odd parity an odd number,
// without parity at 7 data bits and two stop bits bit 7 is always 1, and at
// 8 data bits the bytes are the frames themselves. Each format is weighed on
// what it would have read: bytes that fit its bit 7, characters read as
// errors (0x00), and whole frames of the kinds the program knows (the
// continuous frame, the 3160's host responses, printout lines) and lines of
// printable text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "port/serial_device.h"

namespace sd::read {

struct Evidence {
  long bytes = 0;       // received in the listen
  long errors = 0;      // read as 0x00: a failed parity or stop bit, a break
  long fitting = 0;     // whose bit 7 fits the format
  long frames = 0;      // whole continuous frames
  long responses = 0;   // whole host responses
  long printLines = 0;  // whole printout lines (text ended by CR LF)
  long textLines = 0;   // other lines of printable text ended by CR or LF
  long printable = 0;   // printable characters, CR and LF as the format reads them
  // From where the first whole frame or line begins: the bytes, and those
  // that fit.
  long sinceFirst = 0;
  long fittingSinceFirst = 0;
  long Whole() const { return frames + responses + printLines + textLines; }
  bool operator==(const Evidence&) const = default;
};

struct Candidate {
  LineSettings line;
  Evidence evidence;
};

// The formats `bytes` may have been sent in, read by a receiver at `heard`
// (8 data bits without parity, or 7 without parity for the one format that
// needs it), each with its evidence, at `heard`'s speed.
std::vector<Candidate> Weigh(std::string_view bytes, const LineSettings& heard);

// Whether the candidate's bytes fit it well enough to be the instrument's:
// whole frames, and almost every byte fitting its bit 7 and read without error.
bool Convincing(const Evidence& evidence);

// A one-line account of the evidence: "3 continuous frames, 52 of 52 bytes fit".
std::string Account(const Evidence& evidence);

}  // namespace sd::read
