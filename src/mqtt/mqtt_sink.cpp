#include "mqtt/mqtt_sink.h"

#include <algorithm>

namespace sd::mqtt {

MqttSink::MqttSink(MqttSettings settings, MqttPublisher::Say say, Clock clock,
                   platform::System* sys)
    : clock_(std::move(clock)),
      limit_(settings.queueLimit),
      publisher_(std::move(settings), std::move(say), clock_(), sys) {}

void MqttSink::Put(const read::Record& record) {
  ThrowIfRefused();
  publisher_.Publish(record.JsonText(), clock_());
}

void MqttSink::Service(short revents, double now) {
  const bool delivered = Delivered();
  const bool ended = Ended();
  const bool held = HoldsLine();
  publisher_.Service(revents, now);
  ThrowIfRefused();
  // The command looks again when the last record has been acknowledged, the
  // connection has ended or the line may be read again; any other work of
  // the connection is its own.
  endsWait_ = (!delivered && Delivered()) || (!ended && Ended()) || (held && !HoldsLine());
}

bool MqttSink::HoldsLine() const {
  return publisher_.Online() && publisher_.Unacknowledged() >= std::max<std::size_t>(1, limit_ / 2);
}

void MqttSink::ThrowIfRefused() const {
  if (publisher_.Failed()) throw read::SinkClosed{publisher_.failure(), kBrokerRefused};
}

}  // namespace sd::mqtt
