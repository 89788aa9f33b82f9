#include "mqtt/mqtt_sink.h"

namespace sd::mqtt {

MqttSink::MqttSink(MqttSettings settings, MqttPublisher::Say say, Clock clock,
                   platform::System* sys)
    : clock_(std::move(clock)), publisher_(std::move(settings), std::move(say), clock_(), sys) {}

void MqttSink::Put(const read::Record& record) {
  ThrowIfRefused();
  publisher_.Publish(record.JsonText(), clock_());
}

void MqttSink::Service(short revents, double now) {
  const bool delivered = Delivered();
  const bool ended = Ended();
  publisher_.Service(revents, now);
  ThrowIfRefused();
  // The command looks again when the last record has been acknowledged or
  // the connection has ended; any other work of the connection is its own.
  endsWait_ = (!delivered && Delivered()) || (!ended && Ended());
}

void MqttSink::ThrowIfRefused() const {
  if (publisher_.Failed()) throw read::SinkClosed{publisher_.failure(), kBrokerRefused};
}

}  // namespace sd::mqtt
