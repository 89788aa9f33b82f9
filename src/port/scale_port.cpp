#include "port/scale_port.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "port/device_fault.h"
#include "protocol/instrument_line.h"

namespace sd {

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr double kModemPollInterval = 0.01;
}  // namespace

ScalePort::ScalePort(SerialOpener& opener, Console& console) : opener_(opener), console_(console) {}

ScalePort::~ScalePort() {
  try {
    Close();
  } catch (...) {
    // A device that fails while the program ends has nothing left to tell.
  }
}

void ScalePort::Close() {
  if (!device_) return;
  std::unique_ptr<SerialDevice> device = std::move(device_);
  queue_.clear();
  head_ = 0;
  filled_ = false;
  lastRead_ = 0;
  latched_ = 0;
  latchedReason_.clear();
  if (log_ != nullptr) log_->Closed(console_.Now());
  device->Close();
}

void ScalePort::Open(std::string_view openString) {
  Close();
  const std::optional<OpenOptions> options = ParseOpenString(openString);
  if (!options) {
    if (log_ != nullptr) log_->Fault(console_.Now(), kBadOpenString, "open string refused");
    throw DeviceFault(kBadOpenString, "open string refused: " + std::string(openString));
  }
  try {
    device_ = opener_.Open(options->comPort, options->line);
    AwaitSettled();
  } catch (const DeviceFault& fault) {
    device_.reset();
    if (log_ != nullptr) log_->Fault(console_.Now(), fault.code(), fault.reason());
    throw;
  } catch (...) {
    device_.reset();
    throw;
  }
  options_ = *options;
  if (log_ != nullptr) {
    log_->Opened(console_.Now(), openString);
    const std::string note = device_->OpenNote();
    if (!note.empty()) log_->Note(console_.Now(), note);
  }
  AwaitLine(&ModemLines::dsr, options_.dsrTimeoutMs, "DSR");
  AwaitLine(&ModemLines::cd, options_.cdTimeoutMs, "DCD");
}

void ScalePort::SetLine(const LineSettings& line) {
  if (!device_) throw std::logic_error("line set on a closed channel");
  RaiseLatched();
  std::string why;
  if (!device_->SetLine(line, why)) {
    if (log_ != nullptr) log_->Fault(console_.Now(), kDeviceUnavailable, why);
    throw DeviceFault(kDeviceUnavailable, why);
  }
  // What is queued came at the earlier settings.
  queue_.clear();
  head_ = 0;
  options_.line = line;
  if (log_ != nullptr) {
    log_->Note(console_.Now(), "line set to " + std::to_string(line.baud) + "," + line.parity +
                                   "," + std::to_string(line.dataBits) + "," +
                                   std::to_string(line.stopBits));
  }
}

void ScalePort::AwaitLine(bool ModemLines::*line, int timeoutMs, std::string_view name) {
  if (timeoutMs == 0 || !device_) return;
  const double deadline = console_.Now() + timeoutMs / 1000.0;
  for (;;) {
    if (device_->Lines().*line) return;
    const double now = console_.Now();
    if (now >= deadline) {
      const std::string reason =
          "COM" + std::to_string(options_.comPort) + ": " + std::string(name) + " stayed inactive";
      if (log_ != nullptr) log_->Fault(now, kDeviceTimeout, reason);
      throw DeviceFault(kDeviceTimeout, reason);
    }
    console_.Wait(std::min(deadline, now + kModemPollInterval));
  }
}

// A port reached over the network connects while the program waits, with
// the keyboard and the screen alive: Esc gives up on it.
void ScalePort::AwaitSettled() {
  for (;;) {
    double wakeBy = kForever;
    if (device_->Settle(console_.Now(), wakeBy)) return;
    if (console_.EscTyped()) {
      if (log_ != nullptr) log_->Note(console_.Now(), "open given up (Esc)");
      throw OpenAbandoned{};
    }
    console_.Wait(wakeBy);
  }
}

int ScalePort::PollFd() const {
  // A full queue takes nothing more until the mode reads from it: the device
  // holds the rest, and polling it would wake every wait at once for ever.
  if (!device_ || latched_ != 0 || queue_.size() - head_ >= kQueueCapacity) return -1;
  return device_->PollFd();
}

double ScalePort::Due() const {
  return device_ && latched_ == 0 && log_ != nullptr ? log_->Due() : kForever;
}

void ScalePort::Receive() {
  lastReceive_ = console_.Now();
  if (!device_ || latched_ != 0) return;
  // Only what the queue has room for: the rest stays in the device, whose
  // buffer holds it (a pseudo-terminal makes its writer wait), so a burst
  // larger than the queue loses nothing. A marked line decodes two received
  // bytes into one, never one into two, so what is read fits.
  const std::size_t queued = queue_.size() - head_;
  const std::size_t room = queued < kQueueCapacity ? kQueueCapacity - queued : 0;
  // Read straight into the queue, moved to its front first once the bytes
  // taken from it outnumber its room.
  if (head_ > kQueueCapacity) {
    queue_.erase(0, head_);
    head_ = 0;
  }
  const std::size_t before = queue_.size();
  const int code = device_->ReadAvailable(queue_, room);
  const std::string_view incoming = std::string_view(queue_).substr(before);
  filled_ = room > 0 && incoming.size() >= room;
  if (!incoming.empty()) lastRead_ = incoming.size();
  // The log hears of reads that found nothing too: they end its burst.
  if (log_ != nullptr) log_->Received(console_.Now(), incoming);
  if (code != 0) {
    latched_ = code;
    const std::string com = "COM" + std::to_string(options_.comPort);
    if (code == kBufferOverflow) {
      latchedReason_ = com + ": receive overrun: bytes were lost";
    } else {
      // The device's own words (the errno text, or "hang-up" where the wait saw one).
      latchedReason_ = device_->LatchedReason();
      if (latchedReason_.empty()) latchedReason_ = com + ": input/output error or hang-up";
    }
    if (log_ != nullptr) log_->Fault(console_.Now(), latched_, latchedReason_);
  }
}

double ScalePort::CharacterTime() const {
  return options_.line.CharacterTime();
}

void ScalePort::DropWaiting() {
  // The queue, then one read of what the device holds at this moment: a line
  // that never stops sending cannot hold the caller.
  Count();
  queue_.clear();
  head_ = 0;
  Receive();
  queue_.clear();
  head_ = 0;
  RaiseLatched();
}

void ScalePort::RaiseLatched() {
  if (latched_ != 0) throw DeviceFault(latched_, latchedReason_);
}

void ScalePort::AskDevice(double now, bool always) {
  // Asked again at most once a millisecond: a loop that takes a byte or a
  // batch a pass would otherwise make a system call each time, and the next
  // wait finds any newer byte at once anyway.
  if (always || now - lastReceive_ >= kReceiveInterval) Receive();
  RaiseLatched();
}

std::size_t ScalePort::Count() {
  // An empty queue always asks, so that no byte waits longer than it must.
  AskDevice(console_.Now(), head_ >= queue_.size());
  return queue_.size() - head_;
}

bool ScalePort::TakeByte(char& byte) {
  if (head_ >= queue_.size()) return false;
  byte = queue_[head_++];
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  }
  return true;
}

bool ScalePort::AwaitByte(double deadline) {
  for (;;) {
    if (Count() > 0) return true;
    if (!device_ || console_.Now() >= deadline) return false;
    console_.WaitInStream(deadline);
  }
}

std::string_view ScalePort::Waiting(double now, std::size_t enough) {
  // A queue that already holds `enough` bytes has all the caller takes. A
  // read that filled the queue's room left more in the device: it is read
  // again at once, with no wait (and no poll) in between.
  if (queue_.size() - head_ < enough) {
    AskDevice(now, filled_);
  } else {
    RaiseLatched();
  }
  return std::string_view(queue_).substr(head_);
}

void ScalePort::Drop(std::size_t n) {
  head_ += std::min(n, queue_.size() - head_);
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  }
}

bool ScalePort::TakeQueuedLine(LineRead& line, std::size_t maxBytes, std::size_t skip) {
  // The rules of ReadLine, over the bytes already queued.
  if (skip > queue_.size() - head_) return false;
  const LineSpan span = FindLine(std::string_view(queue_).substr(head_ + skip), maxBytes);
  if (!span.whole) return false;
  LineText(span, line.text);
  line.complete = span.complete;
  Drop(skip + span.taken);
  return true;
}

std::string ScalePort::Read(std::size_t n) {
  std::string out;
  while (out.size() < n) {
    if (!AwaitByte(console_.Now() + kSilenceTimeout)) break;
    char byte = 0;
    TakeByte(byte);
    out.push_back(byte);
  }
  return out;
}

LineRead ScalePort::ReadLine(std::size_t maxBytes, double deadline) {
  LineAssembler assembler;
  // Every byte taken counts, the dropped NULs too: a line that sends nothing
  // but NULs must not hold the read for ever.
  for (std::size_t taken = 0; taken < maxBytes; ++taken) {
    const double now = console_.Now();
    if (now >= deadline || !AwaitByte(std::min(deadline, now + kSilenceTimeout))) break;
    char byte = 0;
    TakeByte(byte);
    if (assembler.Take(byte)) return {assembler.Release(), true};
  }
  return {assembler.Release(), false};
}

void ScalePort::Write(std::string_view text) {
  // A mode writes only to a channel it has opened; this is no device fault
  // (25 is the operating system's), so the trap shows no message for it.
  if (!device_) throw std::logic_error("write to a closed channel");
  // A fault latched in the background waits for the next read or test.
  AwaitLine(&ModemLines::cts, options_.ctsTimeoutMs, "CTS");
  std::string bytes;
  bytes.reserve(text.size() + 4);
  for (char c : text) {
    bytes.push_back(c);
    if (c == kCr && options_.insertLf) bytes.push_back(kLf);
  }
  if (log_ != nullptr) log_->Sent(console_.Now(), bytes);
  try {
    device_->Write(bytes);
  } catch (const DeviceFault& fault) {
    if (log_ != nullptr) log_->Fault(console_.Now(), fault.code(), fault.reason());
    throw;
  }
}

}  // namespace sd
