/*
 * Runs one MQTT connection as a state machine without threads. Connect goes to ConnectTo directly
 * or by way of a name lookup, and Service moves the state on from there. The library's callbacks
 * store codes and flags, or pass an acknowledgement to the queue, and Service acts on them once
 * the library call has returned. Lost or failed connections meet in Drop, which destroys the
 * client and sets the next try, or ends in kClosed after Close. Records go from Publish into
 * queue_, and SendQueued hands them to the library from there. Every `now` must come from the same
 * clock, in seconds.
 */
#include "mqtt/mqtt_publisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/host_lookup.h"
#include "platform/hosts_file.h"
#include "platform/system.h"

namespace sd::mqtt {

namespace {

// The deadline of the states with nothing left to do, kClosed and kFailed.
constexpr double kNever = std::numeric_limits<double>::infinity();

// The reason a library call gave, in the words a technician reads.
std::string Reason(int rc, int savedErrno) {
  // savedErrno counts only for MOSQ_ERR_ERRNO, so callers pass errno straight after the library
  // call, before anything else can overwrite it.
  switch (rc) {
    case MOSQ_ERR_ERRNO:
      return std::strerror(savedErrno);
    case MOSQ_ERR_CONN_LOST:
      return "the broker closed the connection";
    case MOSQ_ERR_KEEPALIVE:
      return "the broker stopped answering";
    case MOSQ_ERR_EAI:
      return "the broker's host name is not known";
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
      return "the TLS handshake failed (is the broker's certificate signed by the CA?)";
    case MOSQ_ERR_PROTOCOL:
      return "the broker broke the protocol";
    default:
      return mosquitto_strerror(rc);
  }
}

std::string RecordCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

// %g leaves out trailing zeros: 5.0 gives "5 s" and 0.5 gives "0.5 s".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// CONNACK codes that no retry can mend: the broker does not take this user.
bool RefusesUser(int connack) {
  return connack == CONNACK_REFUSED_BAD_USERNAME_PASSWORD ||
         connack == CONNACK_REFUSED_NOT_AUTHORIZED;
}

}  // namespace

// queue_ and retryDelay_ are built from settings_, not from the moved-from parameter; this relies
// on settings_ being declared before them in the class.
MqttPublisher::MqttPublisher(MqttSettings settings, Say say, double now, platform::System* sys)
    : settings_(std::move(settings)),
      say_(std::move(say)),
      sys_(sys ? *sys : platform::RealSystem()),
      queue_(settings_.queueLimit),
      retryDelay_(settings_.firstRetry) {
  // An address written out, or a name of the hosts file, is found at once;
  // any other name may wait on a name server, which must not hold up the
  // instrument's line: it is looked up by a child process.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  // With AI_NUMERICHOST only a written-out address resolves, so this test cannot wait on a name
  // server. The result is freed unused, since only success matters here.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(settings_.url.port);
  if (sys_.Resolve(settings_.url.host.c_str(), port.c_str(), hints, &found) == 0) {
    sys_.FreeResolved(found);
  } else if (!platform::HostsFileLists(sys_, settings_.url.host)) {
    // A lookup_ that is set is also the mark Connect goes by: without one, it connects to the host
    // as given.
    lookup_ = std::make_unique<platform::HostLookup>(sys_);
  }
  mosquitto_lib_init();
  if (settings_.url.tls && !settings_.caFile.empty()) {
    // A CA file that cannot be read is the user's mistake, told at once
    // rather than as a broker that will not connect.
    struct mosquitto* probe = mosquitto_new(nullptr, true, nullptr);
    const int rc = probe ? mosquitto_tls_set(probe, settings_.caFile.c_str(), nullptr, nullptr,
                                             nullptr, nullptr)
                         : MOSQ_ERR_NOMEM;
    // The probe only tests the file; ConnectTo loads it again for each real client.
    if (probe) mosquitto_destroy(probe);
    if (rc != MOSQ_ERR_SUCCESS) {
      // The destructor does not run when a constructor throws, so the library's initialisation is
      // undone here.
      mosquitto_lib_cleanup();
      throw std::runtime_error("cannot read the CA file " + settings_.caFile);
    }
  }
  Connect(now);
}

// The client must go before mosquitto_lib_cleanup, which ends the library it belongs to.
MqttPublisher::~MqttPublisher() {
  if (lookup_) lookup_->Stop();
  DestroyClient();
  mosquitto_lib_cleanup();
}

void MqttPublisher::Publish(std::string record, double now) {
  // Only the first drop since the last report is told here, so a long outage does not give a
  // message for each record. ReportDrops tells the total on the next connection.
  if (queue_.Push(std::move(record)) && queue_.dropped() == droppedTold_ + 1) {
    Note("the queue is full (" + std::to_string(queue_.limit()) +
         " records): the oldest records are dropped");
  }
  if (state_ == State::kOnline) SendQueued(now);
}

// While a name is looked up the descriptor is the lookup's, not a broker socket. poll ignores an
// entry of -1, so a wait between tries simply runs to Deadline().
int MqttPublisher::PollFd() const {
  if (state_ == State::kLookingUp) return lookup_->PollFd();
  return client_ ? mosquitto_socket(client_) : -1;
}

short MqttPublisher::PollEvents() const {
  if (state_ == State::kLookingUp) return POLLIN;
  if (!client_) return 0;
  // POLLOUT is asked for only while output is pending; a socket with room is nearly always
  // writable, and the caller's wait would return at once each time.
  return static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0));
}

double MqttPublisher::Deadline() const {
  switch (state_) {
    case State::kWaiting:
    case State::kLookingUp:
    case State::kConnecting:
    case State::kClosing:
      // kWaiting and kLookingUp have no client to keep alive, so only due_ counts. The other two
      // take the earlier time: connecting at 10 with the default settings gives due_ 15 and
      // nextMisc_ 17.5, so the wait ends at 15.
      return state_ == State::kWaiting || state_ == State::kLookingUp ? due_
                                                                      : std::min(due_, nextMisc_);
    case State::kOnline:
      return nextMisc_;
    default:
      return kNever;
  }
}

// Check, Connected and Drop can destroy the client, so each step that reports failure returns at
// once; going on would hand the library a null client.
void MqttPublisher::Service(short revents, double now) {
  if (state_ == State::kWaiting) {
    if (now >= due_) Connect(now);
    return;
  }
  if (state_ == State::kLookingUp) return LookedUp(now);
  if (!client_) return;
  if (revents & (POLLIN | POLLERR | POLLHUP)) {
    const int rc = mosquitto_loop_read(client_, 1);
    // A refusing CONNACK fails the read too: its code says more.
    if (connack_ > 0 && state_ == State::kConnecting) {
      Connected(now);
      return;
    }
    if (!Check(rc, errno, now)) return;
  }
  if (revents & POLLOUT) {
    const int rc = mosquitto_loop_write(client_, 1);
    if (!Check(rc, errno, now)) return;
  }
  if (now >= nextMisc_) {
    // Pings the broker when the line has been quiet for the keep-alive.
    mosquitto_loop_misc(client_);
    // Four looks in each keep-alive period: 30 s gives one every 7.5 s, so a ping or a silent
    // broker is noticed well before another whole period has gone by.
    nextMisc_ = now + settings_.keepAlive / 4.0;
  }
  // Also catches a connection that mosquitto_loop_misc has just given up, as its return value is
  // not looked at above.
  if (disconnected_ || mosquitto_socket(client_) < 0) {
    Drop(Reason(disconnectRc_, 0), now);
    return;
  }
  if (connack_ >= 0 && state_ == State::kConnecting) {
    if (!Connected(now)) return;
  }
  if (state_ == State::kConnecting && now >= due_) {
    Drop("the broker did not answer the connection in " + Seconds(settings_.connackWait), now);
    return;
  }
  // Comes after the read, so places freed by acknowledgements just received are filled in the same
  // call. If sending drops the connection, the state is no longer kClosing and the next line does
  // nothing.
  if (state_ == State::kOnline) SendQueued(now);
  if (state_ == State::kClosing && (statusMid_ == 0 || now >= due_)) Finish();
}

bool MqttPublisher::Connected(double now) {
  const int code = connack_;
  // Taken and cleared, so that one CONNACK is handled once.
  connack_ = -1;
  if (code != 0) {
    const std::string reason =
        std::string("the broker refused the connection: ") + mosquitto_connack_string(code);
    if (!RefusesUser(code)) {
      Drop(reason, now);
      return false;
    }
    // The same user and password would be refused again, so no retry is set. The reason goes to
    // failure_ and not through Report; the owner finds it by way of Failed().
    failure_ = reason;
    DestroyClient();
    state_ = State::kFailed;
    return false;
  }
  state_ = State::kOnline;
  // A later loss starts again from the shortest delay, whatever the back-off had grown to before
  // this success.
  retryDelay_ = settings_.firstRetry;
  const std::size_t kept = queue_.size();
  Report(std::string(everOnline_ ? "connected again to " : "connected to ") +
         BrokerName(settings_.url) + ", publishing to " + settings_.url.topic +
         (kept > 0 ? " (" + RecordCount(kept) + " kept to send)" : ""));
  ReportDrops();
  everOnline_ = true;
  const std::string status = settings_.url.topic + "/status";
  // The message id is kept in statusMid_ so that OnPublish does not take this acknowledgement for
  // a record's.
  mosquitto_publish(client_, &statusMid_, status.c_str(), 6, "online", 1, true);
  return true;
}

void MqttPublisher::Close(double now) {
  // Stays set: from now on Drop ends in kClosed instead of setting another try.
  closing_ = true;
  switch (state_) {
    case State::kOnline: {
      const std::string status = settings_.url.topic + "/status";
      // Forgets an "online" still unacknowledged, so that only the acknowledgement of "offline"
      // ends the wait. If "offline" cannot be published the id stays 0 and Finish runs at once.
      statusMid_ = 0;
      int mid = 0;
      if (mosquitto_publish(client_, &mid, status.c_str(), 7, "offline", 1, true) ==
          MOSQ_ERR_SUCCESS) {
        statusMid_ = mid;
      }
      state_ = State::kClosing;
      due_ = now + settings_.closeWait;
      if (statusMid_ == 0) Finish();
      break;
    }
    case State::kWaiting:
    case State::kLookingUp:
    case State::kConnecting:
      if (lookup_) lookup_->Stop();
      // Not connected: the broker holds the last will's "offline" already,
      // or never heard of this client.
      DestroyClient();
      state_ = State::kClosed;
      break;
    // Already closing, closed or failed: a second Close changes nothing but the flag.
    default:
      break;
  }
}

std::string MqttPublisher::Undelivered() const {
  std::string text;
  if (queue_.size() > 0) {
    text = RecordCount(queue_.size()) + " not acknowledged by the broker at " +
           BrokerName(settings_.url);
    // The order matters: problem_ keeps the reason of an earlier failure even after a reconnect,
    // so the connected states are tested first. During a new try that earlier reason is preferred
    // to "still being looked up", as it says more.
    if (state_ == State::kOnline || state_ == State::kClosing) {
      text += " (connected, still waiting)";
    } else if (!failure_.empty()) {
      text += " (" + failure_ + ")";
    } else if (!problem_.empty()) {
      text += " (" + problem_ + ")";
    } else if (state_ == State::kLookingUp) {
      text += " (its name is still being looked up)";
    } else if (state_ == State::kConnecting) {
      text += " (it has not answered the connection yet)";
    }
  }
  if (queue_.dropped() > 0) {
    // Both parts can appear, as in "2 records not acknowledged by the broker at ...; 5 records
    // dropped while the queue was full".
    text += std::string(text.empty() ? "" : "; ") + RecordCount(queue_.dropped()) +
            " dropped while the queue was full";
  }
  return text;
}

void MqttPublisher::Connect(double now) {
  DestroyClient();
  if (!lookup_) return ConnectTo(settings_.url.host, now);
  lookup_->Start(settings_.url.host, std::to_string(settings_.url.port));
  state_ = State::kLookingUp;
  due_ = now + settings_.connackWait;
  // A lookup that fails on starting is handled now, rather than left until the caller's next wait
  // ends.
  if (lookup_->state() == platform::HostLookup::State::kFailed) LookedUp(now);
}

void MqttPublisher::LookedUp(double now) {
  using Lookup = platform::HostLookup::State;
  const Lookup state = lookup_->Poll();
  if (state == Lookup::kPending) {
    // Woken before the lookup finished: stay in kLookingUp until the answer or due_ comes.
    if (now < due_) return;
    lookup_->Stop();
    return Drop("the name server did not answer in " + Seconds(settings_.connackWait), now);
  }
  if (state == Lookup::kFailed || lookup_->addresses().empty()) {
    const std::string reason = state == Lookup::kFailed ? lookup_->reason() : "no IP address";
    return Drop("cannot find " + settings_.url.host + ": " + reason, now);
  }
  // Over TLS the broker's certificate is checked against its name, so the
  // name is what the connection is made to (the name server has just
  // answered for it); otherwise to the address found.
  char numeric[NI_MAXHOST] = "";
  const platform::NetAddress& first = lookup_->addresses().front();
  if (settings_.url.tls ||
      getnameinfo(reinterpret_cast<const sockaddr*>(&first.address), first.length, numeric,
                  sizeof numeric, nullptr, 0, NI_NUMERICHOST) != 0) {
    return ConnectTo(settings_.url.host, now);
  }
  ConnectTo(numeric, now);
}

void MqttPublisher::ConnectTo(const std::string& host, double now) {
  // Clears what the last client's callbacks left. The preset MOSQ_ERR_CONN_LOST gives a sensible
  // reason if the socket goes without OnDisconnect being called.
  connack_ = -1;
  disconnected_ = false;
  disconnectRc_ = MOSQ_ERR_CONN_LOST;
  // A fresh client for each connection: nothing of the last one's state is
  // carried over, and the queue says what goes out again.
  client_ = mosquitto_new(settings_.clientId.c_str(), true, this);
  if (!client_) throw std::runtime_error("cannot make an MQTT client (out of memory)");
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // Two places beyond the records' limit leave room for the "online" and "offline" messages: 100
  // records give 102.
  mosquitto_max_inflight_messages_set(client_, static_cast<unsigned>(settings_.inFlight + 2));
  mosquitto_connect_callback_set(client_, &MqttPublisher::OnConnect);
  mosquitto_disconnect_callback_set(client_, &MqttPublisher::OnDisconnect);
  mosquitto_publish_callback_set(client_, &MqttPublisher::OnPublish);
  const std::string status = settings_.url.topic + "/status";
  // The will has to be set before connecting, because it travels in the CONNECT packet.
  mosquitto_will_set(client_, status.c_str(), 7, "offline", 1, true);
  if (!settings_.user.empty()) {
    mosquitto_username_pw_set(client_, settings_.user.c_str(),
                              settings_.password.empty() ? nullptr : settings_.password.c_str());
  }
  if (settings_.url.tls) {
    if (settings_.caFile.empty()) {
      mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
      mosquitto_tls_set(client_, settings_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  // Message ids belong to one client, so those of records sent through the last one mean nothing
  // now. A record whose acknowledgement was lost may reach the broker twice, as QoS 1 allows.
  queue_.Resend();
  statusMid_ = 0;
  // State and deadlines are set before the connect call: if it fails, Drop sets kWaiting and the
  // retry time, which must not be overwritten afterwards.
  state_ = State::kConnecting;
  due_ = now + settings_.connackWait;
  nextMisc_ = now + settings_.keepAlive / 4.0;
  const int rc =
      mosquitto_connect_async(client_, host.c_str(), settings_.url.port, settings_.keepAlive);
  if (rc != MOSQ_ERR_SUCCESS) Drop(Reason(rc, errno), now);
}

void MqttPublisher::Drop(const std::string& reason, double now) {
  // Read before the state changes, as it chooses both the message and the back-off below.
  const bool wasOnline = state_ == State::kOnline || state_ == State::kClosing;
  problem_ = reason;
  DestroyClient();
  if (closing_) {
    state_ = State::kClosed;
    return;
  }
  state_ = State::kWaiting;
  due_ = now + retryDelay_;
  const std::string broker = BrokerName(settings_.url);
  const std::string kept = std::to_string(queue_.limit());
  Report(wasOnline ? "lost the broker at " + broker + " (" + reason +
                         "); trying again, records are kept (up to " + kept + ")"
                   : "cannot reach the broker at " + broker + " (" + reason +
                         "); trying again, records are kept (up to " + kept + ")");
  // Doubled after due_ was set, so this try used the old value: the defaults give waits of 0.5, 1,
  // 2, 4, 8, 16 and then 30 s. A lost connection does not double it.
  if (!wasOnline) retryDelay_ = std::min(retryDelay_ * 2, settings_.longestRetry);
}

bool MqttPublisher::Check(int rc, int savedErrno, double now) {
  if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_CONN_PENDING) return true;
  // The socket had nothing to read or no room, or a signal interrupted the call; the connection
  // still stands.
  if (rc == MOSQ_ERR_ERRNO && (savedErrno == EAGAIN || savedErrno == EINTR)) return true;
  Drop(Reason(rc, savedErrno), now);
  return false;
}

void MqttPublisher::SendQueued(double now) {
  // Fills the free places only: with a limit of 100 and 3 records just acknowledged, 97 are in
  // flight and up to 3 more go out.
  while (queue_.inFlight() < settings_.inFlight) {
    const std::string* record = queue_.NextToSend();
    if (!record) return;
    int mid = 0;
    // The library writes the message at once; what the socket cannot take
    // yet waits in it for POLLOUT.
    const int rc = mosquitto_publish(client_, &mid, settings_.url.topic.c_str(),
                                     static_cast<int>(record->size()), record->data(), 1, false);
    if (rc == MOSQ_ERR_SUCCESS) {
      // Ties the id to the record for OnPublish. The acknowledgement cannot come before this,
      // since incoming packets are read only in Service.
      queue_.MarkSent(mid);
    } else if (!Check(rc, errno, now)) {
      return;
    }
  }
}

void MqttPublisher::Report(const std::string& text) {
  // Retries that fail for the same reason give the same text, so an outage is told once and not at
  // each try.
  if (text == lastReport_) return;
  lastReport_ = text;
  if (say_) say_(text);
}

void MqttPublisher::Note(const std::string& text) {
  if (say_) say_(text);
}

void MqttPublisher::ReportDrops() {
  if (queue_.dropped() == droppedTold_) return;
  // Counts from the last report: 7 dropped in all with 4 already told gives 3. Moving droppedTold_
  // up afterwards lets Publish announce the next overflow anew.
  const std::size_t dropped = queue_.dropped() - droppedTold_;
  Note(RecordCount(dropped) + (dropped == 1 ? " was" : " were") +
       " dropped, the oldest, while the queue was full");
  droppedTold_ = queue_.dropped();
}

void MqttPublisher::Finish() {
  if (client_) {
    mosquitto_disconnect(client_);
    // Pushes out the DISCONNECT packet before the client is destroyed; a broker that receives it
    // discards the last will.
    mosquitto_loop_write(client_, 1);
  }
  DestroyClient();
  state_ = State::kClosed;
}

// Can be called with no client. client_ is cleared first, so the member never holds a destroyed
// handle.
void MqttPublisher::DestroyClient() {
  if (!client_) return;
  struct mosquitto* client = client_;
  client_ = nullptr;
  mosquitto_destroy(client);
}

// Runs inside a library call on this client, so it only stores the code; destroying the client
// here would pull it from under that call.
void MqttPublisher::OnConnect(struct mosquitto*, void* self, int rc) {
  static_cast<MqttPublisher*>(self)->connack_ = rc;
}

void MqttPublisher::OnDisconnect(struct mosquitto*, void* self, int rc) {
  auto* publisher = static_cast<MqttPublisher*>(self);
  publisher->disconnected_ = true;
  publisher->disconnectRc_ = rc;
}

void MqttPublisher::OnPublish(struct mosquitto*, void* self, int mid) {
  auto* publisher = static_cast<MqttPublisher*>(self);
  // 0 means that no status message is awaited; message ids start at 1. Clearing it is what lets
  // Service finish a close before its deadline.
  if (publisher->statusMid_ != 0 && mid == publisher->statusMid_) {
    publisher->statusMid_ = 0;
    return;
  }
  publisher->queue_.Acknowledge(mid);
}

}  // namespace sd::mqtt
