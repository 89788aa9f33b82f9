// MqttSink: the read command's records published to a broker, each as its
// JSON object, through an MqttPublisher driven from the command's one wait.
// The command's end waits for the broker's acknowledgement of every record
// (Delivered) and then for "offline" (End). A broker that refuses the user
// ends the command with status 3 and the broker's reason.
#pragma once

#include <functional>

#include "mqtt/mqtt_publisher.h"
#include "read/record_sink.h"

namespace sd::mqtt {

// The exit status when the broker refuses the user.
inline constexpr int kBrokerRefused = 3;

class MqttSink : public read::RecordSink {
 public:
  using Clock = std::function<double()>;
  MqttSink(MqttSettings settings, MqttPublisher::Say say, Clock clock,
           platform::System* sys = nullptr);

  void Put(const read::Record& record) override;
  // A record dropped from a full queue is never delivered: the command
  // then ends at --timeout with status 1 and says how many.
  bool Delivered() const override {
    return publisher_.Unacknowledged() == 0 && publisher_.Dropped() == 0;
  }
  std::string Undelivered() const override { return publisher_.Undelivered(); }
  void End(double now) override { publisher_.Close(now); }
  bool Ended() const override { return publisher_.Closed(); }

  int PollFd() const override { return publisher_.PollFd(); }
  short PollEvents() const override { return publisher_.PollEvents(); }
  double WakeBy() const override { return publisher_.Deadline(); }
  void Service(short revents, double now) override;
  bool EndsWait() const override { return endsWait_; }
  // While the broker takes the records more slowly than the line brings
  // them, the line waits: records are dropped only while the broker is away.
  bool HoldsLine() const override;

 private:
  void ThrowIfRefused() const;

  Clock clock_;
  std::size_t limit_;
  MqttPublisher publisher_;
  bool endsWait_ = false;
};

}  // namespace sd::mqtt
