#include "platform/codecs/com_port_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int kEcho = 1, kSga = 3, kComPort = 44;

// What ser2net sends when a client connects to its RFC 2217 port.
const std::string kGreeting =
    Bytes({IAC,   WILL, kSga, IAC, DO,  kSga, IAC, WILL, kEcho, IAC,     DONT,
           kEcho, IAC,  DO,   0,   IAC, WILL, 0,   IAC,  DO,    kComPort});

std::string Sub(std::initializer_list<int> payload) {
  std::string out = Bytes({IAC, SB, kComPort});
  for (int v : payload) {
    out.push_back(static_cast<char>(v));
    if (v == IAC) out.push_back(static_cast<char>(v));
  }
  return out + Bytes({IAC, SE});
}

// The server's confirmations of 9600 baud, 7 data bits, even parity, 1 stop bit.
const std::string kConfirm9600E71 =
    Sub({101, 0, 0, 0x25, 0x80}) + Sub({102, 7}) + Sub({103, 3}) + Sub({104, 1});

struct Exchange {
  std::string data;
  std::string reply;
};

Exchange Feed(ComPortClient& client, const std::string& bytes) {
  Exchange e;
  client.Receive(bytes, e.data, e.reply);
  return e;
}

TEST(ComPortClient, AsksForTheOptionThenSendsTheLineSettingsOnceTheServerAgrees) {
  ComPortClient client({9600, 'E', 7, 1});
  EXPECT_EQ(client.Start(),
            Bytes({IAC, WILL, kComPort, IAC, WILL, 0, IAC, WILL, kSga, IAC, DO, 0, IAC, DO, kSga}));
  const Exchange e = Feed(client, kGreeting);
  // ECHO is refused; every option asked for and granted needs no answer;
  // then baud 9600, 7 data bits, even parity, 1 stop bit, no flow control,
  // DTR on, RTS on.
  EXPECT_EQ(e.reply, Bytes({IAC, DONT, kEcho}) + Sub({1, 0, 0, 0x25, 0x80}) + Sub({2, 7}) +
                         Sub({3, 3}) + Sub({4, 1}) + Sub({5, 1}) + Sub({5, 8}) + Sub({5, 11}));
  EXPECT_EQ(client.state(), ComPortClient::State::kNegotiating);
  const std::vector<std::string> notes = client.TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "RFC2217 sent: baud 9600, data bits 7, parity E, stop bits 1, flow control none, "
            "DTR on, RTS on");
}

TEST(ComPortClient, EncodesEachLineAsTheOptionCodesIt) {
  struct Case {
    LineSettings line;
    std::string settings;
  };
  const Case cases[] = {
      {{300, 'O', 7, 2}, Sub({1, 0, 0, 0x01, 0x2C}) + Sub({2, 7}) + Sub({3, 2}) + Sub({4, 2})},
      {{19200, 'N', 8, 1}, Sub({1, 0, 0, 0x4B, 0x00}) + Sub({2, 8}) + Sub({3, 1}) + Sub({4, 1})},
      // 0xFF inside a value is doubled like any other.
      {{0x1FF, 'E', 7, 1}, Sub({1, 0, 0, 0x01, 0xFF}) + Sub({2, 7}) + Sub({3, 3}) + Sub({4, 1})},
  };
  for (const Case& c : cases) {
    ComPortClient client(c.line);
    client.Start();
    const Exchange e = Feed(client, Bytes({IAC, DO, kComPort}));
    EXPECT_EQ(e.reply, c.settings + Sub({5, 1}) + Sub({5, 8}) + Sub({5, 11})) << c.line.baud;
  }
}

TEST(ComPortClient, IsReadyOnceTheFourSettingsAreConfirmedAndPassesDataFromThen) {
  // One chunk or a byte at a time: the same data, from exactly the byte after
  // the last confirmation, with the doubled 0xFF undone.
  const std::string stream = kGreeting + "old" + Sub({107, 0x30}) + kConfirm9600E71 +
                             Sub({105, 8}) + Sub({105, 11}) + "A\xFF\xFF" + "B\r";
  for (const bool byByte : {false, true}) {
    ComPortClient client({9600, 'E', 7, 1});
    client.Start();
    std::string data;
    std::string reply;
    if (byByte) {
      for (char c : stream) client.Receive(std::string(1, c), data, reply);
    } else {
      client.Receive(stream, data, reply);
    }
    EXPECT_EQ(client.state(), ComPortClient::State::kReady) << byByte;
    EXPECT_EQ(data,
              "A\xFF"
              "B\r")
        << byByte;
    EXPECT_TRUE(client.Lines().cts);
    EXPECT_TRUE(client.Lines().dsr);
    EXPECT_FALSE(client.Lines().cd);
    const std::vector<std::string> notes = client.TakeNotes();
    EXPECT_EQ(notes.back(), "RFC2217 server set RTS on");
    EXPECT_EQ(notes[1], "RFC2217 server set baud 9600");
    EXPECT_EQ(notes[3], "RFC2217 server set parity E");
  }
}

TEST(ComPortClient, RefusesAServerThatWillNotDoTheOptionOrSetsOtherSettings) {
  struct Case {
    std::string answer;
    std::string reason;
  };
  const Case cases[] = {
      {Bytes({IAC, DONT, kComPort}), "the server does not do the COM-PORT option (RFC 2217)"},
      {Bytes({IAC, WONT, kComPort, IAC, DONT, kComPort}),
       "the server does not do the COM-PORT option (RFC 2217)"},
      {Bytes({IAC, DO, kComPort}) + Sub({101, 0, 0, 0x12, 0xC0}),
       "the server set baud 4800, not baud 9600"},
      {Bytes({IAC, DO, kComPort}) + Sub({102, 8}), "the server set data bits 8, not data bits 7"},
      {Bytes({IAC, DO, kComPort}) + Sub({103, 1}), "the server set parity N, not parity E"},
      {Bytes({IAC, DO, kComPort}) + Sub({104, 3}), "the server set stop bits 1.5, not stop bits 1"},
      {Bytes({IAC, DO, kComPort}) + Sub({105, 9}), "the server did not raise DTR"},
      {Bytes({IAC, DO, kComPort}) + Sub({101, 0}),
       "the server's answer for the baud rate is cut short"},
  };
  for (const Case& c : cases) {
    ComPortClient client({9600, 'E', 7, 1});
    client.Start();
    const Exchange e = Feed(client, c.answer + kConfirm9600E71 + "data");
    EXPECT_EQ(client.state(), ComPortClient::State::kRefused) << c.reason;
    EXPECT_EQ(client.refusal(), c.reason);
    EXPECT_EQ(e.data, "") << c.reason;
    EXPECT_EQ(client.Closing(), "") << "nothing more goes to a server that refused";
  }
}

TEST(ComPortClient, AnswersOnlyWhatChangesAnOptionAndRefusesWhatItDoesNotDo) {
  struct Case {
    std::string from;
    std::string reply;
  };
  const Case cases[] = {
      {Bytes({IAC, DO, 24}), Bytes({IAC, WONT, 24})},                // terminal type: not done
      {Bytes({IAC, WILL, kEcho}), Bytes({IAC, DONT, kEcho})},        // no echo from the server
      {Bytes({IAC, DONT, 24, IAC, WONT, 31}), ""},                   // already off: no answer
      {Bytes({IAC, WILL, kSga, IAC, WILL, kSga}), ""},               // the answer to our DO, twice
      {Bytes({IAC, WILL, 0, IAC, WONT, 0}), Bytes({IAC, DONT, 0})},  // granted, then withdrawn
      {Bytes({IAC, WILL, 0, IAC, WONT, 0, IAC, WONT, 0}), Bytes({IAC, DONT, 0})},
      {Bytes({IAC, DO, 0, IAC, DONT, 0, IAC, DO, 0}), Bytes({IAC, WONT, 0, IAC, WILL, 0})},
      {Bytes({IAC, 241, IAC, 246, IAC, 249}), ""},  // NOP, are-you-there, go-ahead: no answer
      {Sub({6, 1}), ""},                            // a subnegotiation is never answered
  };
  for (const Case& c : cases) {
    ComPortClient client({9600, 'E', 7, 1});
    client.Start();
    EXPECT_EQ(Feed(client, c.from).reply, c.reply);
  }
}

TEST(ComPortClient, SubnegotiationsOfAnyOptionTakeNoDataWithThem) {
  ComPortClient client({9600, 'E', 7, 1});
  client.Start();
  Feed(client, kGreeting + kConfirm9600E71);
  // Option 255 (whose number is the escape byte), an option never agreed,
  // a late short answer, and one cut off by a negotiation.
  const Exchange e =
      Feed(client, "a" + Bytes({IAC, SB, 255, 'x', IAC, IAC, IAC, SE}) + "b" +
                       Bytes({IAC, SB, 24, 0, 'v', 't', IAC, SE}) + "c" + Sub({101, 0}) + "d" +
                       Bytes({IAC, SB, kComPort, 107, IAC, WILL, kSga}) + "e");
  EXPECT_EQ(e.data, "abcde");
  EXPECT_EQ(e.reply, "");
  EXPECT_EQ(client.state(), ComPortClient::State::kReady);
}

TEST(ComPortClient, SubnegotiationWithoutEndIsHeldToItsFirstBytesAndDataResumesAfterIt) {
  ComPortClient client({9600, 'E', 7, 1});
  client.Start();
  Feed(client, kGreeting + kConfirm9600E71);
  // A modem state of CTS, DSR and CD, then 4 MB more, fed as a socket gives it.
  Exchange e = Feed(client, "a" + Bytes({IAC, SB, kComPort, 107, 0xB0}));
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 1024; ++i) Feed(client, chunk);
  const Exchange end = Feed(client, Bytes({IAC, SE}) + "b");
  EXPECT_EQ(e.data + end.data, "ab");
  EXPECT_EQ(end.reply, "");
  EXPECT_TRUE(client.Lines().cts && client.Lines().dsr && client.Lines().cd);
}

TEST(ComPortClient, DropsDtrAndRtsOnCloseAndEscapesData) {
  ComPortClient client({9600, 'E', 7, 1});
  client.Start();
  Feed(client, kGreeting + kConfirm9600E71);
  ASSERT_EQ(client.state(), ComPortClient::State::kReady);
  EXPECT_EQ(client.Closing(), Sub({5, 9}) + Sub({5, 12}));
  std::string out;
  ComPortClient::Escape(
      "a\xFF\xFF"
      "b",
      out);
  EXPECT_EQ(out,
            "a\xFF\xFF\xFF\xFF"
            "b");
}

}  // namespace
}  // namespace sd
