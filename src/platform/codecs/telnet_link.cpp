#include "platform/codecs/telnet_link.h"

namespace sd {

namespace {

using namespace telnet;

// The options this client does: on its own side and on the server's.
bool WantOurs(unsigned char option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}
bool WantTheirs(unsigned char option) {
  return option == kBinary || option == kSuppressGoAhead;
}

}  // namespace

std::string TelnetLink::Start() {
  std::string out;
  for (unsigned char option : {kComPort, kBinary, kSuppressGoAhead}) {
    if (ours_[option] != Side::kNo) continue;
    ours_[option] = Side::kAsked;
    Command(kWill, option, out);
  }
  for (unsigned char option : {kBinary, kSuppressGoAhead}) {
    if (theirs_[option] != Side::kNo) continue;
    theirs_[option] = Side::kAsked;
    Command(kDo, option, out);
  }
  return out;
}

void TelnetLink::Command(unsigned char verb, unsigned char option, std::string& reply) {
  reply.push_back(static_cast<char>(kIac));
  reply.push_back(static_cast<char>(verb));
  reply.push_back(static_cast<char>(option));
}

// Each side of an option is off, on, or asked for and not yet answered. A
// request that would not change the state is not answered, so two ends can
// never talk each other into a loop.
void TelnetLink::Negotiate(unsigned char verb, unsigned char option, std::string& reply) {
  switch (verb) {
    case kWill:
      if (theirs_[option] == Side::kYes) return;
      if (WantTheirs(option)) {
        if (theirs_[option] == Side::kNo) Command(kDo, option, reply);
        theirs_[option] = Side::kYes;
      } else {
        Command(kDont, option, reply);
      }
      return;
    case kWont:
      if (theirs_[option] == Side::kYes) Command(kDont, option, reply);
      theirs_[option] = Side::kNo;
      return;
    case kDo:
      if (ours_[option] == Side::kYes) return;
      if (WantOurs(option)) {
        if (ours_[option] == Side::kNo) Command(kWill, option, reply);
        ours_[option] = Side::kYes;
      } else {
        Command(kWont, option, reply);
      }
      return;
    case kDont:
      if (ours_[option] == Side::kYes) Command(kWont, option, reply);
      if (ours_[option] != Side::kNo) oursRefused_[option] = true;
      ours_[option] = Side::kNo;
      return;
    default:
      return;
  }
}

void TelnetLink::Receive(std::string_view bytes, std::string& data, std::string& reply,
                         std::vector<Subnegotiation>& subs) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          data.push_back(c);
        }
        break;
      case State::kIac:
        if (b == kIac) {
          data.push_back(c);
          state_ = State::kData;
        } else if (b >= kWill) {
          verb_ = b;
          state_ = State::kVerb;
        } else if (b == kSb) {
          state_ = State::kSbOption;
        } else {
          state_ = State::kData;  // NOP, go-ahead and the other commands carry nothing for us
        }
        break;
      case State::kVerb:
        Negotiate(verb_, b, reply);
        state_ = State::kData;
        break;
      case State::kSbOption:
        sub_.option = b;
        sub_.payload.clear();
        state_ = State::kSbData;
        break;
      case State::kSbData:
        if (b == kIac) {
          state_ = State::kSbIac;
        } else if (sub_.payload.size() < kMaxPayload) {
          sub_.payload.push_back(c);
        }
        break;
      case State::kSbIac:
        if (b == kIac) {
          if (sub_.payload.size() < kMaxPayload) sub_.payload.push_back(c);
          state_ = State::kSbData;
          break;
        }
        // "IAC SE" ends it; any other command ends a subnegotiation that
        // lost its end, and is then taken as the command it is.
        if (OursOn(sub_.option) || TheirsOn(sub_.option)) subs.push_back(sub_);
        sub_.payload.clear();
        if (b == kSe) {
          state_ = State::kData;
        } else if (b >= kWill) {
          verb_ = b;
          state_ = State::kVerb;
        } else if (b == kSb) {
          state_ = State::kSbOption;
        } else {
          state_ = State::kData;
        }
        break;
    }
  }
}

void TelnetLink::Escape(std::string_view data, std::string& out) {
  for (char c : data) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) out.push_back(c);
  }
}

std::string TelnetLink::Subnegotiate(unsigned char option, std::string_view payload) {
  std::string out = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)};
  Escape(payload, out);
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(kSe));
  return out;
}

}  // namespace sd
