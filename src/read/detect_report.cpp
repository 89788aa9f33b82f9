/*
 * Turns a DetectResult into a table and a failure sentence for people, and JSON for programs. The
 * table has a row for each listen with its best reading, then the outcome; the JSON carries every
 * candidate of every listen. DetectFailure supplies the message in the JSON as well, and LineText
 * and Account word settings and evidence in all three, so they agree. The result is only read.
 */
#include "read/detect_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sd::read {

namespace {

// Seconds as a person reads them: "10", "2.3".
std::string SecondsText(double seconds) {
  char text[32];
  // Rounding comes before the choice of format: 9.96 becomes 10 and prints as "10", where choosing
  // first would give "10.0".
  const double tenths = std::round(seconds * 10) / 10;
  if (tenths == std::floor(tenths)) {
    std::snprintf(text, sizeof text, "%.0f", tenths);
  } else {
    std::snprintf(text, sizeof text, "%.1f", tenths);
  }
  return text;
}

// The listen must hold at least one candidate, since the iterator is dereferenced unchecked. Whole
// frames and lines count first and fitting bytes break a tie; on a full tie max_element keeps the
// earliest candidate.
const Candidate& BestOf(const Listen& listen) {
  return *std::max_element(listen.candidates.begin(), listen.candidates.end(),
                           [](const Candidate& a, const Candidate& b) {
                             const Evidence& x = a.evidence;
                             const Evidence& y = b.evidence;
                             if (x.Whole() != y.Whole()) return x.Whole() < y.Whole();
                             return x.fitting < y.fitting;
                           });
}

// "7O1": the short form a technician knows.
std::string Short(const LineSettings& line) {
  return std::to_string(line.dataBits) + line.parity + std::to_string(line.stopBits);
}

// The two counts from the first whole frame on are left out, although Convincing decides by them,
// so its verdict cannot be worked out again from these numbers alone.
nlohmann::json EvidenceJson(const Evidence& e) {
  return {{"bytes", e.bytes},
          {"errors", e.errors},
          {"fitting", e.fitting},
          {"continuous_frames", e.frames},
          {"host_responses", e.responses},
          {"printout_lines", e.printLines},
          {"text_lines", e.textLines},
          {"printable", e.printable}};
}

// The parity is wrapped in a string because the JSON library would write a bare char as its
// number, 69 for 'E'.
nlohmann::json CandidateJson(const Candidate& c) {
  return {{"line", LineText(c.line)},
          {"speed", c.line.baud},
          {"parity", std::string(1, c.line.parity)},
          {"data_bits", c.line.dataBits},
          {"stop_bits", c.line.stopBits},
          {"convincing", Convincing(c.evidence)},
          {"why", Account(c.evidence)},
          {"evidence", EvidenceJson(c.evidence)}};
}

const char* OutcomeName(DetectResult::Outcome outcome) {
  switch (outcome) {
    case DetectResult::Outcome::kFound:
      return "found";
    case DetectResult::Outcome::kNothing:
      return "nothing";
    case DetectResult::Outcome::kUnclear:
      return "unclear";
  }
  return "unclear";
}

}  // namespace

// Gives speed, parity, data bits and stop bits, such as "9600,E,7,1".
std::string LineText(const LineSettings& line) {
  return std::to_string(line.baud) + "," + line.parity + "," + std::to_string(line.dataBits) + "," +
         std::to_string(line.stopBits);
}

std::string DetectTable(const DetectResult& result) {
  std::string text = "  speed  heard  bytes  best reading\n";
  for (const Listen& l : result.listens) {
    const Candidate& best = BestOf(l);
    char row[64];
    // The widths 7, 5 and 5, each followed by two blanks, put the reading at column 23, under its
    // heading. They are minimums, so a longer number shifts its row instead of being cut.
    std::snprintf(row, sizeof row, "%7d  %-5s  %5ld  ", l.heard.baud, Short(l.heard).c_str(),
                  l.bytes);
    text += row;
    text +=
        l.bytes == 0 ? std::string("nothing") : Short(best.line) + ": " + Account(best.evidence);
    text += "\n";
  }
  switch (result.outcome) {
    case DetectResult::Outcome::kFound:
      text += "found " + LineText(result.found.line) + " in " + SecondsText(result.elapsed) +
              " s: " + Account(result.found.evidence) + "\n";
      text += StopBitsNote() + "\n";
      break;
    case DetectResult::Outcome::kUnclear:
      text += "the best candidates:\n";
      for (const Candidate& c : result.best) {
        text += "  " + LineText(c.line) + ": " + Account(c.evidence) + "\n";
      }
      break;
    // Adds no closing line here; the sentence for this outcome comes from DetectFailure.
    case DetectResult::Outcome::kNothing:
      break;
  }
  return text;
}

std::string DetectFailure(const DetectResult& result) {
  // A search that ran out of time tells the time it was given: its last
  // wait may have ended a little after it.
  const std::string seconds = SecondsText(std::min(result.elapsed, result.seconds));
  switch (result.outcome) {
    case DetectResult::Outcome::kFound:
      // Empty means there is no failure to tell.
      return {};
    case DetectResult::Outcome::kNothing:
      return "nothing received in " + seconds +
             " s: is the instrument sending? (continuous output off? press Print)";
    case DetectResult::Outcome::kUnclear:
      break;
  }
  std::string text =
      "no clear setting in " + seconds + " s: bytes came, but no setting alone gave whole frames";
  // The list may be empty, and front() needs an element.
  if (!result.best.empty()) {
    text += "; best " + LineText(result.best.front().line) + " (" +
            Account(result.best.front().evidence) + ")";
  }
  return text;
}

std::string DetectJson(const DetectResult& result) {
  nlohmann::json out;
  out["outcome"] = OutcomeName(result.outcome);
  // Rounded to milliseconds: 2.34567 becomes 2346 / 1000, that is 2.346.
  out["seconds"] = std::round(result.elapsed * 1000) / 1000;
  if (result.outcome == DetectResult::Outcome::kFound) {
    out["found"] = LineText(result.found.line);
    out["candidate"] = CandidateJson(result.found);
    out["stop_bits"] = StopBitsNote();
  } else {
    // The key is present for every outcome, null when nothing was found, so a reader can test it
    // without looking for it first.
    out["found"] = nullptr;
    out["message"] = DetectFailure(result);
  }
  out["best"] = nlohmann::json::array();
  for (const Candidate& c : result.best) out["best"].push_back(CandidateJson(c));
  out["listens"] = nlohmann::json::array();
  for (const Listen& l : result.listens) {
    nlohmann::json listen = {{"heard", LineText(l.heard)},
                             {"at", std::round(l.at * 1000) / 1000},
                             {"seconds", std::round(l.seconds * 1000) / 1000},
                             {"bytes", l.bytes},
                             {"candidates", nlohmann::json::array()}};
    for (const Candidate& c : l.candidates) listen["candidates"].push_back(CandidateJson(c));
    out["listens"].push_back(listen);
  }
  // Received bytes never reach the output as they came: only counts and
  // texts of our own.
  return out.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace sd::read
