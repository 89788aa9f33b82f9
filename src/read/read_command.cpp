#include "read/read_command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "port/device_fault.h"
#include "port/status_line.h"
#include "protocol/continuous_frame.h"
#include "protocol/demand_commands.h"
#include "protocol/host_message.h"
#include "protocol/instrument_line.h"
#include "protocol/printout.h"
#include "read/readings.h"

namespace sd::read {

namespace {

// A printout is over when this long passes without a byte after a line.
constexpr double kPrintSilence = 1.0;
// The 3160 answers within a second, and a request goes out no sooner than
// the host pause after the last answer (or time-out).
constexpr double kHostResponseTimeout = 1.0;
constexpr double kHostPause = 0.2;

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// One run of the command: what has been read, since when, and the limits.
class Session {
 public:
  Session(const ReadOptions& options, ReadContext& context)
      : options(options),
        context(context),
        start_(context.console.Now()),
        end_(options.seconds >= 0 ? start_ + options.seconds : kForever),
        lastReading_(start_) {}

  const ReadOptions& options;
  ReadContext& context;

  Console& console() { return context.console; }
  ScalePort& port() { return context.port; }
  double Now() { return context.console.Now(); }

  bool Done() const { return options.count > 0 && records_ >= options.count; }
  bool TimeUp(double now) const { return now >= end_; }
  double End() const { return end_; }
  double NoReadingBy() const { return lastReading_ + options.timeout; }
  double Deadline() const { return std::min(end_, NoReadingBy()); }
  // The time is up, or the silence has lasted too long.
  bool Over(double now) const { return TimeUp(now) || now >= NoReadingBy(); }

  // The head of a record made now, or at the time of `stamp`.
  RecordHead Head() { return Head(context.wallStamp()); }
  RecordHead Head(std::string stamp) {
    return {std::move(stamp), std::string(InstrumentName(options.instrument)), context.portName};
  }
  // A record of a reading made now. `flush`: out at once, for a reading that
  // came alone; a burst of frames is flushed before the next wait.
  void Put(const Record& record, bool flush) {
    Put(record, Now());
    if (flush) context.sink.Flush();
  }
  // The same for a reading whose bytes were looked at `now`, kept for the
  // next flush: a burst of frames asks the clock once a frame, not twice.
  void Put(const Record& record, double now) {
    context.sink.Put(record);
    ++records_;
    lastReading_ = now;
  }
  // The record just put, `times` times more (the sink TakesRuns).
  void PutAgain(const Record& record, long long times) {
    context.sink.PutAgain(record, times);
    records_ += times;
  }
  // How many records may still be put before the count asked for is reached.
  long long Left() const {
    return options.count > 0 ? options.count - records_ : std::numeric_limits<long long>::max();
  }
  void Wait(double deadline) {
    context.sink.Flush();
    context.console.Wait(deadline);
  }

  // The end once Over: 0 when the time asked for is up with readings made;
  // else 1, with what was heard since the last reading.
  ReadResult Ending(double now, const std::string& heard) const {
    const bool silent = now >= NoReadingBy();
    if (!silent && records_ > 0) return {};
    return {kReadNothing, context.portName + ": no reading in " +
                              SecondsText(silent ? options.timeout : options.seconds) +
                              " s: " + heard};
  }

 private:
  double start_;
  double end_;
  double lastReading_;
  long long records_ = 0;
};

// What was heard since the last reading, for the message when none came.
struct Heard {
  bool bytes = false;
  bool moving = false;  // readings came, all in motion (--stable)
  std::string Text(const char* what) const {
    if (moving) return "only readings in motion";
    return bytes ? std::string("bytes but no ") + what : "nothing received";
  }
};

ReadResult ReadContinuous(Session& s) {
  ScalePort& port = s.port();
  port.Open(BuildOpenSpec(s.options.settings));
  Heard heard;
  // A scale at rest sends the same frame again and again: the reading of the
  // last frame is taken again for a frame like it, with the time of its own.
  std::optional<Reading> last;
  bool lastPlain = false;  // the last frame held no NUL or LF: it lay whole in the queue
  // A frame whose CR has not come yet stays queued, its STX too, until a
  // later pass finds it whole; the pass does not wait for it, so a stream
  // costs one wait, one device read and one write a pass. It is no frame
  // once the line has been silent for 1.0 s, as for a line read.
  bool unfinished = false;
  std::size_t queuedAtEnd = 0;  // bytes left queued by the last pass
  double lastByte = 0;          // when a pass last found new bytes
  for (;;) {
    const double now = s.Now();
    if (s.Done()) return {};
    if (s.Over(now)) return s.Ending(now, heard.Text("frame"));
    // A sink that cannot take more for now (a broker slower than a line at
    // full speed) holds the line: its bytes wait where they are, held back
    // by the line's own flow control, until the sink has room again.
    if (s.context.sink.HoldsLine()) {
      s.Wait(std::nextafter(s.Deadline(), kForever));
      continue;
    }
    // The queued bytes are looked at where they lie. The device is asked
    // once a pass, and the clock too: the frames of a pass are the queue's,
    // taken in microseconds, and nothing in the pass reads the device, so
    // it takes what was waiting when it began and no more, and a stream
    // however fast still meets the limits and the signals.
    std::string_view waiting = port.Waiting(now);
    if (waiting.size() > queuedAtEnd) {
      lastByte = now;
    } else if (unfinished && now >= lastByte + kSilenceTimeout) {
      port.Drop(waiting.size());  // the frame that stopped
      waiting = port.Queued();
    }
    unfinished = false;
    if (!waiting.empty()) heard.bytes = true;
    // The frames of one pass came in together: one time for all of them.
    const std::string stamp = waiting.empty() ? std::string() : s.context.wallStamp();
    for (; !waiting.empty() && !s.Done() && !s.context.sink.HoldsLine(); waiting = port.Queued()) {
      // In a stream the next frame starts where the last one ended.
      if (waiting.front() != kFrameStart) {
        const std::size_t stx = waiting.find(kFrameStart);
        if (stx == std::string_view::npos) {
          port.Drop(waiting.size());
          break;
        }
        port.Drop(stx);
        waiting.remove_prefix(stx);
      }
      // The common frame, with no NUL or LF before its CR, is looked at where
      // it lies in the queue; any other is put together as a line read puts
      // it. Bounded: a frame that runs on far longer than any frame is no
      // frame.
      std::string_view text = waiting.substr(1, kMaxFrameBytes);
      std::size_t end = 0;
      if (last && lastPlain && text.size() > last->line.size() && text.starts_with(last->line) &&
          text[last->line.size()] == kFrameEnd) {
        end = last->line.size();  // the last frame again, as a scale at rest sends it
      } else {
        while (end < text.size() && text[end] != kFrameEnd && text[end] != '\n' &&
               text[end] != '\0')
          ++end;
      }
      LineRead line;
      const bool inQueue = end < text.size() && text[end] == kFrameEnd;
      lastPlain = inQueue;
      if (inQueue) {
        text = text.substr(0, end);
      } else if (port.TakeQueuedLine(line, kMaxFrameBytes, 1)) {
        if (!line.complete) continue;
        text = line.text;
      } else {
        unfinished = true;  // its CR is still to come
        break;
      }
      if (last && text == last->line) {
        last->record.SetTime(stamp);
      } else if (last) {
        // Another frame: its fields set in the reading of the last one.
        if (!RereadContinuous(*last, stamp, text)) last.reset();
      } else {
        last = ContinuousReading(s.Head(stamp), text);
      }
      if (inQueue) port.Drop(text.size() + 2);  // STX, the frame and its CR
      if (!last) continue;                      // too short for the status bytes: noise
      if (s.options.stable && last->motion) {
        heard.moving = true;
        continue;
      }
      s.Put(last->record, now);
      heard = {};
      // A scale at rest: the frames queued behind this one, as long as they
      // are the same bytes again, are the same reading at the same time,
      // taken as one run.
      if (inQueue && s.context.sink.TakesRuns()) {
        const std::string_view rest = port.Queued();
        const std::size_t size = last->line.size() + 2;
        const long long most = s.Left();
        long long run = 0;
        for (std::size_t at = 0; run < most && at + size <= rest.size(); at += size, ++run) {
          if (rest[at] != kFrameStart || rest[at + size - 1] != kFrameEnd ||
              rest.compare(at + 1, size - 2, last->line) != 0) {
            break;
          }
        }
        if (run > 0) {
          s.PutAgain(last->record, run);
          port.Drop(static_cast<std::size_t>(run) * size);
        }
      }
    }
    if (s.Done()) continue;
    queuedAtEnd = port.Queued().size();
    const double deadline = std::nextafter(s.Deadline(), kForever);
    s.Wait(unfinished ? std::min(deadline, std::nextafter(lastByte + kSilenceTimeout, kForever))
                      : port.PassDeadline(deadline));
  }
}

// The 3160's exchanges as the host demo makes them: a late answer to an
// earlier request is dropped before each request; the answer's first byte
// is awaited for a second, then its line, bounded by 64 bytes and another
// second; after a time-out the host pause lets a late answer come, and it
// is dropped.
class HostExchange {
 public:
  HostExchange(Session& s, std::string address) : s_(s), address_(std::move(address)) {}

  // The answer to `body`; nothing when none came in time.
  std::optional<std::string> Ask(std::string_view body) {
    ScalePort& port = s_.port();
    Pause(lastEnd_ + kHostPause);
    port.DropWaiting();
    port.Write(HostRequest(address_, body));
    const double deadline = s_.Now() + kHostResponseTimeout;
    std::optional<std::string> answer;
    for (;;) {
      if (port.Count() > 0) {
        LineRead line = port.ReadLine(kHostResponseLimit, s_.Now() + kHostResponseTimeout);
        if (line.complete) answer = std::move(line.text);
        break;
      }
      if (s_.Now() >= deadline) break;
      s_.Wait(deadline);
    }
    if (!answer) {
      Pause(s_.Now() + kHostPause);
      port.DropWaiting();
    }
    lastEnd_ = s_.Now();
    return answer;
  }

 private:
  void Pause(double end) {
    while (s_.Now() < end) s_.Wait(end);
  }

  Session& s_;
  std::string address_;
  double lastEnd_ = -kForever;
};

ReadResult ReadHost(Session& s) {
  const std::string& address = s.options.settings.hostAddress;
  s.port().Open(BuildOpenSpec(s.options.settings));
  HostExchange exchange(s, address);
  // Gross, tare and net, then the status bytes.
  const std::array<std::string_view, 4> bodies = {kReadWeights[0], kReadWeights[1], kReadWeights[2],
                                                  kReadStatus};
  bool answered = false;   // any answer since the last reading
  std::string unanswered;  // the last request that got none
  bool moving = false;
  double nextPoll = s.Now();
  for (;;) {
    const double now = s.Now();
    if (s.Done()) return {};
    if (s.Over(now)) {
      std::string heard = "no answer from address " + address;
      if (moving) heard = "only readings in motion";
      if (answered && !moving) heard += " to " + unanswered;
      return s.Ending(now, heard);
    }
    if (now < nextPoll) {
      s.Wait(std::min(nextPoll, s.Deadline()));
      continue;
    }
    // A poll stops at the first request without an answer: its reading
    // cannot be whole.
    std::array<std::string, 4> answers;
    bool whole = true;
    for (std::size_t i = 0; i < bodies.size() && whole; ++i) {
      std::optional<std::string> answer = exchange.Ask(bodies[i]);
      whole = answer.has_value();
      if (whole) {
        answers[i] = *std::move(answer);
        answered = true;
      } else {
        unanswered = bodies[i];
      }
    }
    if (whole) {
      Reading reading = HostReading(s.Head(), address[0], answers);
      if (s.options.stable && reading.motion) {
        moving = true;
      } else {
        s.Put(reading.record, true);
        answered = moving = false;
      }
    }
    nextPoll = now + s.options.interval;
  }
}

enum class Capture { kNothing, kNoStart, kLines };

// The printout after a print request, as the print capture reads it: STX,
// then lines ended by CR LF, over after 1.0 s without a byte. `deadline`
// bounds the wait for its first byte.
Capture CapturePrintout(Session& s, double deadline, std::vector<std::string>& lines) {
  ScalePort& port = s.port();
  while (port.Count() == 0) {
    if (s.Now() >= deadline) return Capture::kNothing;
    s.Wait(deadline);
  }
  if (port.Read(1) != std::string(1, kPrintoutStart)) return Capture::kNoStart;
  for (;;) {
    const LineRead line = port.ReadLine();
    if (!line.complete) {
      // Stopped for a second, or ran on without a CR: what came is the last line.
      if (!line.text.empty()) lines.push_back(line.text);
      return Capture::kLines;
    }
    lines.push_back(line.text);
    // The LF after the CR is taken whenever it comes and any other byte
    // begins the next line, so a line ended by CR alone loses nothing.
    bool lfDue = true;
    double silenceEnd = std::nextafter(s.Now() + kPrintSilence, kForever);
    for (;;) {
      if (port.Count() > 0) {
        if (lfDue && port.Queued().front() == kPrintoutLf) {
          lfDue = false;
          port.Read(1);
          silenceEnd = std::nextafter(s.Now() + kPrintSilence, kForever);
          continue;
        }
        break;
      }
      if (s.Now() >= silenceEnd) return Capture::kLines;
      s.Wait(silenceEnd);
    }
  }
}

ReadResult ReadPrintouts(Session& s, std::string_view request) {
  ScalePort& port = s.port();
  const std::string openSpec = BuildOpenSpec(s.options.settings);
  // One printout unless a count or a time asks for more.
  const bool once = s.options.count == 0 && s.options.seconds < 0;
  Heard heard;
  double nextRequest = s.Now();
  for (;;) {
    const double now = s.Now();
    if (s.Done()) return {};
    if (s.Over(now)) return s.Ending(now, heard.Text("printout"));
    if (now < nextRequest) {
      s.Wait(std::min(nextRequest, s.Deadline()));
      continue;
    }
    // A fresh open drops whatever came before the request.
    port.Close();
    port.Open(openSpec);
    port.Write(request);
    std::vector<std::string> lines;
    const Capture capture = CapturePrintout(s, s.Deadline(), lines);
    if (capture == Capture::kLines) {
      s.Put(PrintoutRecord(s.Head(), lines), true);
      if (once) return {};
      heard = {};
    } else if (capture == Capture::kNoStart) {
      heard.bytes = true;  // asked again after the interval, while time is left
    }
    nextRequest = now + s.options.interval;
  }
}

ReadResult Dispatch(Session& s) {
  switch (s.options.instrument) {
    case InstrumentKind::kContinuous:
      return ReadContinuous(s);
    case InstrumentKind::kHost:
      return ReadHost(s);
    case InstrumentKind::kIndicator:
      return ReadPrintouts(s, kIndicatorPrint);
    case InstrumentKind::kPartsCounter:
      return ReadPrintouts(s, PartsCounterCommand(kPartsPrint));
  }
  return {};
}

// Waits until the sink has delivered every record, --timeout at most.
ReadResult Drain(Session& s) {
  const double until = s.Now() + s.options.timeout;
  while (!s.context.sink.Delivered()) {
    if (s.Now() >= until) return {kReadNothing, s.context.sink.Undelivered()};
    s.Wait(until);
  }
  return {};
}

// Lets the sink end its work (a broker told that the instrument is gone),
// --timeout at most.
void End(Session& s) {
  const double until = s.Now() + s.options.timeout;
  s.context.sink.End(s.Now());
  while (!s.context.sink.Ended() && s.Now() < until) s.Wait(until);
}

}  // namespace

ReadResult RunRead(const ReadOptions& options, ReadContext& context) {
  Console& console = context.console;
  ScalePort& port = context.port;
  console.SetReceiver(&port);
  struct Detach {
    Console& console;
    ~Detach() { console.SetReceiver(nullptr); }
  } detach{console};
  Session session(options, context);
  ReadResult result;
  try {
    try {
      result = Dispatch(session);
    } catch (const Terminated& ended) {
      // The run asked to go on until a signal ends it well; one that had its
      // own end is cut short.
      if (options.EndsByItself()) result = {128 + ended.signal, {}};
    } catch (const DeviceFault&) {
      // The readings before the fault are written, then the fault is told.
      context.sink.Flush();
      throw;
    }
    context.sink.Flush();
    port.Close();
    if (result.status == kReadDone) result = Drain(session);
    if (result.status == kReadDone || result.status == kReadNothing) End(session);
  } catch (const SinkClosed& closed) {
    result = {closed.reason.empty() ? kReadDone : closed.status, closed.reason};
  } catch (const Terminated& ended) {
    result = {128 + ended.signal, {}};
  }
  return result;
}

}  // namespace sd::read
