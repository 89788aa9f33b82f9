#include "read/detect_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace sd::read {

namespace {

// The continuous frame, the longest of the frames that come by themselves.
constexpr int kFrameChars = 17;
// The longest character of the formats tried: 7 data bits, parity, 2 stop bits.
constexpr int kLongestCharBits = 11;
// Ten frames a second is what continuous output sends unless set otherwise;
// each round after the first listens three times as long, for instruments
// that send seldom.
constexpr double kFirstPeriod = 0.1;
constexpr double kPeriodGrowth = 3;
// What a port adds before the first byte reaches us: the driver, a USB
// adapter's latency, a network round trip.
constexpr double kSettle = 0.01;
// A line this quiet after its last byte has finished its frame.
constexpr double kQuiet = 0.02;
// The 3160 answers within this long of a request's end.
constexpr double kHostAnswerTime = 0.25;
constexpr std::size_t kHostAnswerChars = 16;

const LineSettings k8N1{9600, 'N', 8, 1};

double CharTime(int baud) {
  return static_cast<double>(kLongestCharBits) / baud;
}

double FrameTime(int baud) {
  return kFrameChars * CharTime(baud);
}

// One frame period and one frame's time: a whole frame comes in that long
// whenever the listen begins. An instrument cannot send its frames closer
// than their own length, so at a slow speed the period is the frame's time.
double ListenTime(double period, int baud) {
  return std::max(period, FrameTime(baud)) + FrameTime(baud) + kSettle;
}

// The one candidate that is convincing; nullptr when none is, or when two
// formats read alike (the search listens on).
const Candidate* ClearOf(const std::vector<Candidate>& candidates) {
  const Candidate* clear = nullptr;
  for (const Candidate& c : candidates) {
    if (!Convincing(c.evidence)) continue;
    if (clear != nullptr) return nullptr;
    clear = &c;
  }
  return clear;
}

// A candidate's standing: whole frames first, then how much of it fits.
double Score(const Evidence& e) {
  const double share = e.bytes > 0 ? static_cast<double>(e.fitting) / e.bytes : 0;
  return static_cast<double>(e.Whole()) * 2 + share;
}

// The request in the bits `format` puts on the line, as bytes for a sender
// at 8 data bits without parity: the same stop bit ends each character, and
// the eighth data bit stands where the format's parity bit (or first stop
// bit) stands.
std::string Encoded(std::string_view text, const LineSettings& format) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned>(static_cast<unsigned char>(c)) & 0x7F;
    const bool oddOnes = (std::popcount(u) & 1) != 0;
    bool bit7 = false;
    if (format.dataBits == 7) {
      bit7 = format.parity == 'E' ? oddOnes : format.parity == 'O' ? !oddOnes : true;
    }
    out.push_back(static_cast<char>(u | (bit7 ? 0x80u : 0u)));
  }
  return out;
}

class Search {
 public:
  Search(DetectPort& port, const DetectOptions& options)
      : port_(port), options_(options), start_(port.Now()) {}

  DetectResult Run();

 private:
  double Elapsed() { return port_.Now() - start_; }
  double Left() { return options_.seconds - Elapsed(); }
  // Listens at `heard` for `length` and a little longer while a frame is
  // still coming in, and weighs what came.
  Listen ListenAt(const LineSettings& heard, double length, bool setLine = true);
  bool Settled(const Listen& listen);
  bool Suspect7N1(const Listen& listen, double period) const;
  bool OutOfStep(const Listen& listen) const;
  bool Probe(int baud);
  DetectResult Finish(DetectResult::Outcome outcome);

  DetectPort& port_;
  DetectOptions options_;
  double start_;
  DetectResult result_;
};

Listen Search::ListenAt(const LineSettings& heard, double length, bool setLine) {
  if (setLine) port_.SetLine(heard);
  Listen listen;
  listen.heard = heard;
  const double from = port_.Now();
  listen.at = from - start_;
  const double end = from + std::min(length, std::max(0.0, Left()));
  const double quiet = std::max(kQuiet, 3 * CharTime(heard.baud));
  std::string got;
  double last = from;
  bool pause = false;  // the line fell quiet at some moment: it is not sending back to back
  bool clear = false;  // one format reads whole frames already: the listen can end
  auto await = [&](double until) {
    const std::size_t before = got.size();
    port_.Await(until, got);
    const double now = port_.Now();
    if (got.size() == before) return;
    pause = pause || now - last >= quiet;
    last = now;
    // Frames and lines end in CR or LF, read with or without bit 7.
    const bool lineEnd =
        std::any_of(got.begin() + static_cast<long>(before), got.end(),
                    [](char c) { return (c & 0x7F) == '\r' || (c & 0x7F) == '\n'; });
    if (lineEnd) clear = ClearOf(Weigh(got, heard)) != nullptr;
  };
  while (port_.Now() < end && !clear) await(end);
  pause = pause || port_.Now() - last >= quiet;
  // A frame still coming in at the end is let finish (a printout caught in
  // the middle), for at most a frame's time; a line that never paused has
  // no end to wait for.
  const double cap = std::min(end + FrameTime(heard.baud), start_ + options_.seconds);
  for (;;) {
    const double until = std::min(last + quiet, cap);
    if (clear || !pause || got.empty() || port_.Now() >= until) break;
    await(until);
  }
  listen.paused = pause;
  listen.seconds = port_.Now() - from;
  listen.bytes = static_cast<long>(got.size());
  listen.candidates = Weigh(got, heard);
  listen.lineEndsBit7 = static_cast<long>(std::count_if(got.begin(), got.end(), [](char c) {
    return c == static_cast<char>(0x8D) || c == static_cast<char>(0x8A);
  }));
  return listen;
}

// True when one candidate of `listen` alone is convincing: the search ends.
bool Search::Settled(const Listen& listen) {
  result_.listens.push_back(listen);
  const Candidate* clear = ClearOf(listen.candidates);
  if (clear == nullptr) return false;
  result_.found = *clear;
  return true;
}

// A 7-bit line without parity and with one stop bit sends its characters a
// bit shorter than a receiver at 8 data bits reads them, so back to back
// they read as errors; only a character followed by a pause comes through,
// with its stop bit as bit 7: a frame's CR as 0x8D. At a speed so slow that
// the frames follow each other without a pause, nothing comes through. Such
// a speed is heard at 7 data bits without parity at once; the others after
// the first round.
bool Search::Suspect7N1(const Listen& listen, double period) const {
  if (listen.heard.dataBits != 8 || listen.bytes == 0) return false;
  if (listen.lineEndsBit7 > 0) return true;
  const Evidence& e = listen.candidates.front().evidence;
  if (e.errors * 4 < e.bytes * 3) return false;
  return listen.paused || FrameTime(listen.heard.baud) >= period;
}

// A receiver that came in in the middle of characters sent back to back
// (a line that never pauses) can stay out of step with them for as long as
// the frames repeat. A listen whose bytes fit a format in good part but
// give no whole frame is begun once more, at a moment of other bits.
bool Search::OutOfStep(const Listen& listen) const {
  if (listen.paused || listen.bytes == 0) return false;
  return std::any_of(listen.candidates.begin(), listen.candidates.end(), [&](const Candidate& c) {
    return c.evidence.fitting * 10 >= listen.bytes * 3;
  });
}

// Asks for the status in each format in turn. The 7-bit formats with parity
// and 8 data bits go out and are heard at 8 data bits without parity (the
// format's parity bit as bit 7); a 7-bit line without parity answers back to
// back in characters shorter than that, so it is asked and heard at its own
// setting.
bool Search::Probe(int baud) {
  const std::string request =
      std::string("\x02") + static_cast<char>('0' + options_.address) + "UI\r";
  const double length = static_cast<double>(request.size()) * CharTime(baud) + kHostAnswerTime +
                        static_cast<double>(kHostAnswerChars) * CharTime(baud);
  const LineSettings formats[] = {
      {baud, 'E', 7, 1}, {baud, 'O', 7, 1}, {baud, 'N', 8, 1}, {baud, 'N', 7, 1}};
  for (const LineSettings& format : formats) {
    if (Left() <= 0) return false;
    const bool own = format.parity == 'N' && format.dataBits == 7;
    const LineSettings heard = own ? format : LineSettings{baud, 'N', 8, 1};
    port_.SetLine(heard);
    port_.Write(own ? request : Encoded(request, format));
    if (Settled(ListenAt(heard, length, false))) return true;
  }
  return false;
}

DetectResult Search::Finish(DetectResult::Outcome outcome) {
  result_.outcome = outcome;
  result_.elapsed = Elapsed();
  result_.seconds = options_.seconds;
  if (outcome == DetectResult::Outcome::kFound) return result_;
  long bytes = 0;
  std::vector<Candidate> all;
  for (const Listen& l : result_.listens) {
    bytes += l.bytes;
    for (const Candidate& c : l.candidates) {
      if (c.evidence.fitting > 0) all.push_back(c);
    }
  }
  if (bytes == 0) {
    result_.outcome = DetectResult::Outcome::kNothing;
    return result_;
  }
  result_.outcome = DetectResult::Outcome::kUnclear;
  std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
    return Score(a.evidence) > Score(b.evidence);
  });
  for (const Candidate& c : all) {
    const bool seen = std::any_of(result_.best.begin(), result_.best.end(),
                                  [&c](const Candidate& b) { return b.line == c.line; });
    if (!seen) result_.best.push_back(c);
    if (result_.best.size() == 3) break;
  }
  return result_;
}

DetectResult Search::Run() {
  for (double period = kFirstPeriod; Left() > 0; period *= kPeriodGrowth) {
    std::vector<std::pair<double, int>> garbled;  // error share, baud
    for (int baud : DetectSpeeds()) {
      if (Left() <= 0) break;
      if (options_.probeHost) {
        if (Probe(baud)) return Finish(DetectResult::Outcome::kFound);
        continue;
      }
      LineSettings line = k8N1;
      line.baud = baud;
      const double length = ListenTime(period, baud);
      Listen listen = ListenAt(line, length);
      if (Settled(listen)) return Finish(DetectResult::Outcome::kFound);
      if (OutOfStep(listen) && Left() > 0) {
        port_.SetLine({baud, 'N', 7, 1});  // the receiver starts afresh
        listen = ListenAt(line, length);
        if (Settled(listen)) return Finish(DetectResult::Outcome::kFound);
      }
      if (Suspect7N1(listen, period) && Left() > 0) {
        if (Settled(ListenAt({baud, 'N', 7, 1}, length))) {
          return Finish(DetectResult::Outcome::kFound);
        }
      } else if (listen.bytes > 0) {
        const Evidence& e = listen.candidates.front().evidence;
        garbled.push_back({static_cast<double>(e.errors) / static_cast<double>(e.bytes), baud});
      }
    }
    // A line slow enough to send its frames back to back has no pause after
    // a CR to show its bit 7: those speeds first, then the most garbled.
    std::stable_sort(garbled.begin(), garbled.end(), [period](const auto& a, const auto& b) {
      const bool slowA = FrameTime(a.second) >= period;
      const bool slowB = FrameTime(b.second) >= period;
      if (slowA != slowB) return slowA;
      return a.first > b.first;
    });
    for (const auto& [share, baud] : garbled) {
      if (Left() <= 0) break;
      const double length = ListenTime(period, baud);
      if (Settled(ListenAt({baud, 'N', 7, 1}, length))) {
        return Finish(DetectResult::Outcome::kFound);
      }
    }
  }
  return Finish(DetectResult::Outcome::kUnclear);
}

}  // namespace

const std::vector<int>& DetectSpeeds() {
  // The common speeds of weighing instruments first, then the slow, whose
  // listens are long, then the fast, whose listens are short: whatever speed
  // the instrument has, the search never spends long after the others.
  static const std::vector<int> speeds = {9600, 19200, 4800,  2400,  1200,
                                          600,  300,   38400, 57600, 115200};
  return speeds;
}

double LeastSearchTime(double framePeriod) {
  double total = 0;
  for (int baud : DetectSpeeds()) total += framePeriod + FrameTime(baud);
  return total;
}

DetectResult Detect(DetectPort& port, const DetectOptions& options) {
  return Search(port, options).Run();
}

std::string StopBitsNote() {
  return "1 and 2 stop bits read alike (a UART checks only the first stop bit); 1 reads both";
}

}  // namespace sd::read
