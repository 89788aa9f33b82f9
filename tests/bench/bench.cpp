/*
 * Runs the program against a virtual clock that moves only in Wait. Each wait jumps now_ to the
 * earliest of the caller's deadline, the next scripted key, the instrument's next bytes and the
 * scripted failure, or throws BenchIdle to end the run. Open gives the program a Device, which
 * passes bytes between it and the attached instrument and works on the bench's own fields.
 * RunProgram and Run catch BenchIdle, so a script that runs dry ends the run normally.
 */
#include "tests/bench/bench.h"

#include <algorithm>
#include <map>

#include "port/device_fault.h"
#include "port/scale_port.h"
#include "shell/shell.h"

namespace sd::bench {

namespace {
// A loop that waits this often without time moving on is spinning.
constexpr int kStallLimit = 100000;
}  // namespace

// ---- ScriptedPeer ----------------------------------------------------------

void ScriptedPeer::SetLine(int baud, int bitsPerCharacter) {
  charTime_ = static_cast<double>(bitsPerCharacter) / baud;
}

void ScriptedPeer::Schedule(double at, std::string bytes) {
  // Before SetLine the pace is 10 bits at 9600 baud, about 1.04 ms a byte.
  if (charTime_ == 0.0) charTime_ = 10.0 / 9600;
  // Bytes do not overlap on the line: a text scheduled while an earlier one is still going out
  // starts when that one ends.
  double t = std::max(at, lineFree_);
  for (char c : bytes) {
    t += charTime_;
    pending_.push_back({t, std::string(1, c)});
  }
  lineFree_ = t;
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Pending& a, const Pending& b) { return a.at < b.at; });
}

void ScriptedPeer::At(double at, std::string bytes) {
  Schedule(at, std::move(bytes));
}

void ScriptedPeer::OnRequest(std::string request, std::string reply, double delay) {
  replies_.push_back({std::move(request), {std::move(reply), delay}});
}

void ScriptedPeer::Receive(double now, std::string_view bytes) {
  received.append(bytes);
  for (const auto& [request, answer] : replies_) {
    // Only the end of everything received is compared, so a request split over several writes
    // still matches, while one followed by more bytes in the same write does not.
    if (received.size() >= request.size() &&
        received.compare(received.size() - request.size(), request.size(), request) == 0) {
      Schedule(now + answer.second, answer.first);
    }
  }
}

std::string ScriptedPeer::Transmit(double now) {
  std::string out;
  size_t i = 0;
  while (i < pending_.size() && pending_[i].at <= now) out += pending_[i++].bytes;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i));
  return out;
}

double ScriptedPeer::NextTransmit(double /*now*/) {
  return pending_.empty() ? sim::kNever : pending_.front().at;
}

// ---- Bench device -----------------------------------------------------------

class Bench::Device : public SerialDevice {
 public:
  explicit Device(Bench& bench) : bench_(bench) {}
  ~Device() override {
    // The pointer may already belong to a device opened later; only the device it names may clear
    // it.
    if (bench_.device_ == this) bench_.device_ = nullptr;
  }

  // What the instrument has put on the line lands in the device's input
  // buffer whether or not the program reads it, as on a UART.
  void Collect() {
    if (bench_.instrument_ != nullptr) buffer_ += bench_.instrument_->Transmit(bench_.now_);
  }
  int ReadAvailable(std::string& out, std::size_t max) override {
    Collect();
    const size_t n = std::min(max, buffer_.size());
    out.append(buffer_, 0, n);
    buffer_.erase(0, n);
    // The code is returned after the bytes are handed over, so data that arrived before the
    // failure can still be read.
    if (bench_.now_ >= bench_.failAt_) return bench_.failCode_;
    return 0;
  }
  void Write(std::string_view bytes) override {
    bench_.sent_.push_back({bench_.now_, std::string(bytes)});
    if (bench_.instrument_ != nullptr) bench_.instrument_->Receive(bench_.now_, bytes);
  }
  int PollFd() const override { return -1; }
  ModemLines Lines() override { return {true, true, true}; }
  void Close() override {
    ++bench_.closes_;
    buffer_.clear();
    if (bench_.device_ == this) bench_.device_ = nullptr;
  }

 private:
  Bench& bench_;
  std::string buffer_;
};

class Bench::Switch : public InstrumentSwitch {
 public:
  explicit Switch(Bench& bench) : bench_(bench) {}
  void Connect(Demo demo) override {
    auto it = instruments.find(demo);
    // A mode with no registered instrument leaves the line unconnected.
    bench_.instrument_ = it == instruments.end() ? nullptr : it->second;
  }
  std::map<Demo, sim::Instrument*> instruments;

 private:
  Bench& bench_;
};

// ---- Bench -------------------------------------------------------------------

Bench::Bench() : console_(*this) {}
// Defined here because destroying switch_ needs the full Switch type, which the header only
// declares.
Bench::~Bench() = default;

void Bench::Key(double at, std::string key) {
  keys_.push_back({at, std::move(key)});
  // Keys already read stay in place, so nextKey_ remains valid; the stable sort keeps keys of
  // equal time in the order they were added.
  std::stable_sort(keys_.begin() + static_cast<long>(nextKey_), keys_.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.at < b.at; });
}

void Bench::Keys(double at, const std::vector<std::string>& keys, double spacing) {
  for (const std::string& key : keys) {
    Key(at, key);
    at += spacing;
  }
}

void Bench::AttachFor(Demo demo, sim::Instrument* instrument) {
  if (!switch_) switch_ = std::make_unique<Switch>(*this);
  switch_->instruments[demo] = instrument;
}

void Bench::FailAt(double at, int code) {
  failAt_ = at;
  failCode_ = code;
}

std::string Bench::ReadKey() {
  if (nextKey_ < keys_.size() && keys_[nextKey_].at <= now_) return keys_[nextKey_++].key;
  return "";
}

double Bench::NextEvent() {
  double next = sim::kNever;
  // A key that is readable already but left unread (a loop that looks at the
  // keyboard only between frames) does not wake the wait again and again:
  // only a key that arrives later does.
  for (size_t k = nextKey_; k < keys_.size(); ++k) {
    if (keys_[k].at > now_) {
      next = std::min(next, keys_[k].at);
      break;
    }
  }
  // During WaitHoldingLine neither line data nor the scripted failure counts as an event, so only
  // a key or the deadline ends the wait.
  if (device_ != nullptr && !holdingLine_) {
    if (instrument_ != nullptr) next = std::min(next, instrument_->NextTransmit(now_));
    if (failAt_ > now_) next = std::min(next, failAt_);  // once reached it is no event
  }
  return next;
}

void Bench::WaitHoldingLine(double deadline, int serialFd, double lineFrom) {
  holdingLine_ = true;
  try {
    Wait(std::min(deadline, lineFrom), serialFd);
  } catch (...) {
    // BenchIdle passes through here too; a flag left set would make later waits deaf to the line.
    holdingLine_ = false;
    throw;
  }
  holdingLine_ = false;
}

void Bench::Wait(double deadline, int /*serialFd*/) {
  ++waits_;
  if (device_ != nullptr) device_->Collect();  // a channel that stopped reading must not stall time
  // A deadline already past returns at the present time: the clock never goes back.
  const double next = std::max(now_, std::min(deadline, NextEvent()));
  // A wait that ends exactly at stopAt_ still goes through.
  if (next == sim::kNever || next > stopAt_) throw BenchIdle{};
  if (next == now_) {
    if (++stalls_ > kStallLimit) throw BenchIdle{};
  } else {
    stalls_ = 0;
  }
  now_ = next;
}

void Bench::Show(const Screen& screen) {
  ++shows_;
  if (onShow_) onShow_(now_, screen);
}

std::unique_ptr<SerialDevice> Bench::Open(int comPort, const LineSettings& settings) {
  if (comPort == 2 && !com2_) throw DeviceFault(kDeviceUnavailable, "no such port: COM2");
  opens_.push_back({now_, comPort, settings});
  auto device = std::make_unique<Device>(*this);
  device_ = device.get();
  if (instrument_ != nullptr) {
    // Start bit, data bits, optional parity bit and stop bits: 7 data bits with parity and 1 stop
    // bit make 10.
    const int bits = 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + settings.stopBits;
    instrument_->SetLine(settings.baud, bits);
    instrument_->Transmit(now_);  // what went out while the port was closed is lost
  }
  return device;
}

std::string Bench::SentBytes() const {
  std::string all;
  for (const Sent& s : sent_) all += s.bytes;
  return all;
}

std::optional<int> Bench::RunProgram() {
  try {
    return sd::RunProgram(console_, *this, switch_.get(), nullptr, start_,
                          [this](const DeviceFault& fault) { traps_.push_back(fault.code()); });
  } catch (const BenchIdle&) {
    return std::nullopt;
  }
}

void Bench::Run(const std::function<void(Program&)>& body) {
  ProgramState state;
  ScalePort port(*this, console_);
  // console_ outlives the local port it now points to, so the receiver is reset on each way out of
  // this function.
  console_.SetReceiver(&port);
  Program program{console_, port, state, switch_.get()};
  try {
    StartUp(program);
    body(program);
  } catch (const BenchIdle&) {
  } catch (...) {
    console_.SetReceiver(nullptr);
    throw;
  }
  console_.SetReceiver(nullptr);
}

}  // namespace sd::bench
