#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/io.h"
#include "console/keys.h"

namespace sd {
namespace {

using keys::Extended;

// Every key the decoder has, in order.
std::vector<std::string> Drain(KeyDecoder& decoder) {
  std::vector<std::string> out;
  for (std::string key = decoder.Next(); !key.empty(); key = decoder.Next()) out.push_back(key);
  return out;
}

// Bytes fed at time 0, then the clock moved past the Esc time-out.
std::vector<std::string> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 0.0);
  decoder.Tick(1.0);
  return Drain(decoder);
}

std::string Show(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) {
    out += "[";
    for (unsigned char c : key) out += std::to_string(c) + " ";
    out += "]";
  }
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

const std::string kX = "x";

const Case kCases[] = {
    // Ordinary keys.
    {"letters and digits", "aZ7", {"a", "Z", "7"}},
    {"DEL is backspace", "\x7f", {keys::kBackspace}},
    {"BS is backspace", "\x08", {keys::kBackspace}},
    {"CR is enter", "\r", {keys::kEnter}},
    {"Ctrl+J is its control code, not enter", "\n", {"\n"}},
    {"Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q are data",
     "\x03\x1a\x13\x11",
     {"\x03", "\x1a", "\x13", "\x11"}},
    {"tab", "\t", {"\t"}},
    {"Ctrl+@ gives 0, 3", std::string(1, '\0'), {Extended(3)}},
    // Cursor keys, normal and application mode, with and without modifiers.
    {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}},
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}},
    {"Ctrl+Up is Up", "\x1b[1;5A", {keys::kUp}},
    {"Shift+Alt+Left is Left", "\x1b[1;4D", {keys::kLeft}},
    {"old xterm modifier in SS3", "\x1bO5C", {keys::kRight}},
    {"CSI Home End", "\x1b[H\x1b[F", {keys::kHome, keys::kEnd}},
    {"SS3 Home End", "\x1bOH\x1bOF", {keys::kHome, keys::kEnd}},
    {"vt220 Home End", "\x1b[1~\x1b[4~", {keys::kHome, keys::kEnd}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {keys::kHome, keys::kEnd}},
    {"Insert Delete", "\x1b[2~\x1b[3~", {Extended(82), Extended(83)}},
    {"PgUp PgDn", "\x1b[5~\x1b[6~", {keys::kPgUp, keys::kPgDn}},
    {"Ctrl+Delete is Delete", "\x1b[3;5~", {Extended(83)}},
    // Function keys in their families.
    {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {keys::F(1), keys::F(2), keys::F(3), keys::F(4)}},
    {"CSI F1-F4 with modifier", "\x1b[1;2P\x1b[1;5S", {keys::F(1), keys::F(4)}},
    {"vt220 F1-F5",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {keys::F(1), keys::F(2), keys::F(3), keys::F(4), keys::F(5)}},
    {"vt220 F6-F10",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {keys::F(6), keys::F(7), keys::F(8), keys::F(9), keys::F(10)}},
    {"F11 F12 give the PC's 133 134", "\x1b[23~\x1b[24~", {Extended(133), Extended(134)}},
    {"Linux console F1-F5", "\x1b[[A\x1b[[E", {keys::F(1), keys::F(5)}},
    {"Shift+Tab", "\x1b[Z", {Extended(15)}},
    {"keypad Enter and digits in application mode",
     "\x1bOM\x1bOp\x1bOy\x1bOk",
     {keys::kEnter, "0", "9", "+"}},
    // Alt: the PC's Alt codes for letters and digits, nothing for the rest.
    {"Alt+letters by keyboard row",
     "\x1bq\x1b"
     "a\x1bZ\x1bm",
     {Extended(16), Extended(30), Extended(44), Extended(50)}},
    {"Alt+digits",
     "\x1b"
     "1\x1b"
     "0",
     {Extended(120), Extended(129)}},
    {"Alt+punctuation swallowed", "\x1b.x", {kX}},
    {"Alt+Enter swallowed", "\x1b\rx", {kX}},
    {"Alt+O alone", "\x1bO", {Extended(24)}},
    {"Alt+[ alone swallowed", "\x1b[", {}},
    // Esc.
    {"lone Esc", "\x1b", {keys::kEsc}},
    {"Esc Esc", "\x1b\x1b", {keys::kEsc, keys::kEsc}},
    {"Esc Esc then a sequence", "\x1b\x1b[A", {keys::kEsc, keys::kUp}},
    // Unknown sequences are swallowed whole, the keys around them kept.
    {"unknown CSI final", "a\x1b[5zb", {"a", "b"}},
    {"unknown number", "\x1b[99~x", {kX}},
    {"bracketed paste markers", "\x1b[200~hi\x1b[201~", {"h", "i"}},
    {"mouse report", "\x1b[<0;12;5Mx", {kX}},
    {"focus events", "\x1b[I\x1b[Ox", {kX}},
    {"device report with private marker", "\x1b[?1;2cx", {kX}},
    {"cursor report is not F3", "\x1b[12;40Rx", {kX}},
    {"modifyOtherKeys", "\x1b[27;5;13~x", {kX}},
    {"intermediate byte", "\x1b[1 qx", {kX}},
    {"unknown SS3", "\x1bOzx", {kX}},
    {"unknown Linux console key", "\x1b[[Zx", {kX}},
    {"control byte cuts a sequence", "\x1b[1\x03", {"\x03"}},
    {"Esc cuts a sequence", "\x1b[1\x1b[B", {keys::kDown}},
    // Non-ASCII input.
    {"UTF-8 with a code page 437 glyph", "\xc3\xa9\xc3\x87", {"\x82", "\x80"}},
    {"UTF-8 box drawing", "\xe2\x95\x94", {"\xc9"}},
    {"UTF-8 outside code page 437 dropped", "\xe2\x82\xac\xf0\x9f\x98\x80x", {kX}},
    {"stray continuation byte dropped", "\x80x", {kX}},
    {"cut UTF-8 character dropped", "\xc3x", {kX}},
    {"cut UTF-8 character at the end dropped", "x\xe2\x95", {kX}},
    {"Alt with a non-ASCII key gives the key", "\x1b\xc3\xa9", {"\x82"}},
};

TEST(KeyDecoder, SequencesGiveTheirKeys) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys)) << c.name;
  }
}

TEST(KeyDecoder, EveryPrefixOfASequenceFedAloneStillGivesTheKey) {
  // Terminals may deliver a sequence over several reads.
  for (const std::string& sequence : {std::string("\x1b[1;5A"), std::string("\x1b[21~"),
                                      std::string("\x1bOP"), std::string("\x1b[[B")}) {
    KeyDecoder decoder;
    for (size_t i = 0; i < sequence.size(); ++i) {
      decoder.Feed(sequence.substr(i, 1), 0.001 * static_cast<double>(i));
      decoder.Tick(0.001 * static_cast<double>(i));
    }
    decoder.Tick(1.0);
    const std::vector<std::string> keys = Drain(decoder);
    ASSERT_EQ(keys.size(), 1u) << Show(keys);
    EXPECT_EQ(keys[0].size(), 2u);
    EXPECT_EQ(keys[0][0], '\0');
  }
}

TEST(KeyDecoder, LoneEscComesWhenNothingFollowsWithinTheTimeOut) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.Deadline(), kForever);
  decoder.Feed("\x1b", 10.0);
  EXPECT_DOUBLE_EQ(decoder.Deadline(), 10.0 + KeyDecoder::kEscTimeout);
  decoder.Tick(10.020);
  EXPECT_FALSE(decoder.HasKey());
  decoder.Tick(10.0 + KeyDecoder::kEscTimeout);
  EXPECT_EQ(decoder.Next(), keys::kEsc);
  EXPECT_EQ(decoder.Deadline(), kForever);
}

TEST(KeyDecoder, BytesWithinTheTimeOutContinueTheSequence) {
  struct TimedCase {
    const char* name;
    double restAt;  // the rest "[A" is read at this time, after Esc at 0
    std::vector<std::string> keys;
  };
  const TimedCase cases[] = {
      {"rest in time", 0.010, {keys::kUp}},
      {"rest after the time-out", 0.040, {keys::kEsc, "[", "A"}},
  };
  for (const TimedCase& c : cases) {
    KeyDecoder decoder;
    decoder.Feed("\x1b", 0.0);
    decoder.Tick(c.restAt);
    decoder.Feed("[A", c.restAt);
    decoder.Tick(c.restAt);
    EXPECT_EQ(Show(Drain(decoder)), Show(c.keys)) << c.name;
  }
}

TEST(KeyDecoder, ReadsWithoutTickNeverTimeOut) {
  // A busy program that reads late must not split Esc from its sequence: only
  // Tick, called after everything waiting was read, ends a pending Esc.
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0.0);
  decoder.Feed("[B", 5.0);
  EXPECT_EQ(Show(Drain(decoder)), Show({keys::kDown}));
}

TEST(KeyDecoder, IncompleteSequenceDeadlineMovesWithEachByte) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[1", 1.0);
  decoder.Feed(";5", 1.020);
  EXPECT_DOUBLE_EQ(decoder.Deadline(), 1.020 + KeyDecoder::kEscTimeout);
  decoder.Tick(1.030);
  decoder.Feed("A", 1.030);
  EXPECT_EQ(decoder.Next(), keys::kUp);
}

TEST(KeyDecoder, GarbageFloodIsSwallowedAndDecodingGoesOn) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[", 0.0);
  for (int i = 0; i < 10000; ++i) decoder.Feed("1;2;3;4;5;6;7;8;", 0.0);
  decoder.Feed("A", 0.0);  // ends the overlong sequence: not Up
  decoder.Feed("\x1b[B", 0.0);
  EXPECT_EQ(Show(Drain(decoder)), Show({keys::kDown}));
}

TEST(KeyDecoder, KeysBeyondTheBufferAreLost) {
  KeyDecoder decoder;
  decoder.Feed(std::string(KeyDecoder::kMaxQueued, 'a') + "bc", 0.0);
  const std::vector<std::string> keys = Drain(decoder);
  ASSERT_EQ(keys.size(), KeyDecoder::kMaxQueued);
  EXPECT_EQ(keys.back(), "a");
  decoder.Feed("d", 0.0);
  EXPECT_EQ(decoder.Next(), "d");  // room again once read
}

}  // namespace
}  // namespace sd
