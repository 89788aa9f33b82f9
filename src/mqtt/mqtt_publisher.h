// MqttPublisher: sends records to a broker's topic at QoS 1, driven from the
// program's one wait: the caller polls PollFd() for PollEvents() until
// Deadline(), then calls Service() with what poll saw; there is no thread.
// While the broker cannot be reached the records are kept, in order and up
// to the queue's limit, and sent when it answers again; a record leaves the
// queue only when the broker has acknowledged it. TOPIC/status holds
// "online" (retained) while connected and "offline" after a clean end, or
// as the connection's last will when the program ends without one.
// Each change of the connection's state is told once through `say`; a
// broker that refuses the user name or password is final (Failed(), with
// the broker's reason in failure(), told to the caller alone).
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <string>

#include "mqtt/mqtt_url.h"
#include "mqtt/record_queue.h"

struct mosquitto;

namespace sd::platform {
class HostLookup;
class System;
}  // namespace sd::platform

namespace sd::mqtt {

struct MqttSettings {
  MqttUrl url;
  std::string clientId;
  std::string user;      // none when empty
  std::string password;  // only with a user; never shown
  std::string caFile;    // mqtts: the authorities to trust; the system's when empty
  std::size_t queueLimit = 10000;
  int keepAlive = 30;          // seconds
  double connackWait = 5;      // a broker that takes the connection but never answers
  double closeWait = 3;        // for "offline" to be acknowledged on a clean end
  double firstRetry = 0.5;     // the reconnect back-off starts here and doubles
  double longestRetry = 30;    // up to this
  std::size_t inFlight = 100;  // records sent and not yet acknowledged, at most
};

class MqttPublisher {
 public:
  using Say = std::function<void(const std::string&)>;

  // Starts connecting at `now`. Throws std::runtime_error when the client
  // cannot be set up (the CA file cannot be read, for one). A broker named
  // by a name that may wait on a name server is looked up through `sys`'s
  // child process, within the wait, before each connection.
  MqttPublisher(MqttSettings settings, Say say, double now, platform::System* sys = nullptr);
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Queues a record; sent at once when connected.
  void Publish(std::string record, double now);

  // What to wait for: the connection's socket (-1 when there is none) with
  // POLLIN, and POLLOUT while something waits to be written; and the time
  // by which Service() is due whatever comes (infinity when never).
  int PollFd() const;
  short PollEvents() const;
  double Deadline() const;
  // Reads, writes and keeps the connection alive; connects again when due.
  void Service(short revents, double now);

  // Ends cleanly: "offline" to TOPIC/status, acknowledged or not within the
  // close wait, then the connection closed. Service() carries it through
  // until Closed(). Records still queued stay unsent; Undelivered() says
  // how many, and how many were dropped.
  void Close(double now);
  bool Closed() const { return state_ == State::kClosed || state_ == State::kFailed; }
  // The broker refused this client for good (user name or password); the
  // broker's reason is in failure().
  bool Failed() const { return state_ == State::kFailed; }
  const std::string& failure() const { return failure_; }
  bool Online() const { return state_ == State::kOnline; }

  // Records not yet acknowledged by the broker, and those dropped because
  // the queue was full.
  std::size_t Unacknowledged() const { return queue_.size(); }
  std::size_t Dropped() const { return queue_.dropped(); }
  // What has not been delivered and why, for the message when the command
  // gives up waiting: "3 records not acknowledged by the broker at HOST:PORT
  // (REASON)"; empty when everything was.
  std::string Undelivered() const;

 private:
  enum class State { kWaiting, kLookingUp, kConnecting, kOnline, kClosing, kClosed, kFailed };

  void Connect(double now);
  void ConnectTo(const std::string& host, double now);
  void LookedUp(double now);
  void Drop(const std::string& reason, double now);
  // False, with the connection dropped, when a library call failed.
  bool Check(int rc, int savedErrno, double now);
  // The CONNACK came: false when it refused this client.
  bool Connected(double now);
  void SendQueued(double now);
  // Tells a state of the connection, unless it is the one told last.
  void Report(const std::string& text);
  // Tells what happened to the records.
  void Note(const std::string& text);
  void ReportDrops();
  void Finish();
  void DestroyClient();

  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnDisconnect(struct mosquitto*, void* self, int rc);
  static void OnPublish(struct mosquitto*, void* self, int mid);

  MqttSettings settings_;
  Say say_;
  platform::System& sys_;
  std::unique_ptr<platform::HostLookup> lookup_;  // only for a name a name server gives
  RecordQueue queue_;
  struct mosquitto* client_ = nullptr;
  State state_ = State::kWaiting;
  double due_ = 0;  // the state's own deadline: retry, CONNACK, close
  double nextMisc_ = 0;
  double retryDelay_;
  bool everOnline_ = false;
  bool closing_ = false;
  int statusMid_ = 0;
  std::string lastReport_;  // the connection's state told last
  std::string problem_;     // why the last connection failed or was lost
  std::string failure_;
  std::size_t droppedTold_ = 0;
  // Filled by the library's callbacks, handled after its calls return.
  int connack_ = -1;
  bool disconnected_ = false;
  int disconnectRc_ = 0;
};

}  // namespace sd::mqtt
