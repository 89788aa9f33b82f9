/*
 * Tests how KeyDecoder turns terminal bytes into keys. Feed takes bytes with the time they were
 * read, Tick ends a pending Esc or unfinished sequence once its time-out has passed, and Next
 * hands out the decoded keys in order. The two tables run through Decode, which starts a new
 * decoder for each case, and compare the keys as text made by Show. The tests after them drive
 * Feed and Tick by hand to check split input, time-outs, overlong sequences and a full queue.
 * Times are plain numbers passed in, so nothing sleeps.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // Next returns an empty string when the queue is empty; a key that begins with a zero byte still
  // has length 2, so it does not end the loop.
  for (std::string key = decoder.Next(); !key.empty(); key = decoder.Next()) out.push_back(key);
  return out;
}

// Bytes fed at time 0, then the clock moved past the Esc time-out.
std::vector<std::string> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 0.0);
  // Without this Tick an input that ends in the middle, such as a lone Esc or Esc and [, would
  // leave its keys pending and Drain would miss them.
  decoder.Tick(1.0);
  return Drain(decoder);
}

// Writes each key as its byte values in brackets, so control bytes can be read in a failure
// message and the borders between keys count: "a", "b" gives [97 ][98 ], while "ab" gives [97 98
// ].
std::string Show(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) {
    out += "[";
    // unsigned char keeps bytes above 127 positive: \x82 prints as 130, also where char is signed.
    for (unsigned char c : key) out += std::to_string(c) + " ";
    out += "]";
  }
  return out;
}

struct Case {
  const char* name;
  // A std::string rather than a char pointer, because the input may hold a zero byte (the Ctrl+@
  // case).
  std::string bytes;
  std::vector<std::string> keys;
};

// Stands after a swallowed sequence in many cases, to show that the decoder took neither too
// little nor too much. It has to be defined above the tables, as objects of one file are
// initialised from top to bottom.
const std::string kX = "x";

// Where the character after \x1b is a hex digit the literal is split, as in "\x1b" "a": written
// together, \x1ba would be read as one escape. The expected keys are the full list in order. Esc
// and [ with nothing more give both back as keys, but once a parameter has come, as in \x1b[1 cut
// by \x03, the unfinished sequence is dropped and only the cutting key remains.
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
    {"old xterm modifier in SS3", "\x1bO5C", {Extended(116)}},
    {"CSI Home End", "\x1b[H\x1b[F", {keys::kHome, keys::kEnd}},
    {"SS3 Home End", "\x1bOH\x1bOF", {keys::kHome, keys::kEnd}},
    {"vt220 Home End", "\x1b[1~\x1b[4~", {keys::kHome, keys::kEnd}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {keys::kHome, keys::kEnd}},
    {"Insert Delete", "\x1b[2~\x1b[3~", {Extended(82), Extended(83)}},
    {"PgUp PgDn", "\x1b[5~\x1b[6~", {keys::kPgUp, keys::kPgDn}},
    // Function keys in their families.
    {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {keys::F(1), keys::F(2), keys::F(3), keys::F(4)}},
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
    // Alt: the PC's Alt codes for letters; Esc and any other key are two keys.
    {"Alt+letters by keyboard row",
     "\x1bq\x1b"
     "a\x1bZ\x1bm",
     {Extended(16), Extended(30), Extended(44), Extended(50)}},
    {"Esc then a digit",
     "\x1b"
     "1\x1b"
     "0",
     {keys::kEsc, "1", keys::kEsc, "0"}},
    {"Esc then punctuation", "\x1b.x", {keys::kEsc, ".", kX}},
    {"Esc then Enter", "\x1b\rx", {keys::kEsc, keys::kEnter, kX}},
    {"Esc then Backspace", "\x1b\x7f", {keys::kEsc, keys::kBackspace}},
    {"Esc then a control key", "\x1b\x03", {keys::kEsc, "\x03"}},
    {"Esc then space", "\x1b x", {keys::kEsc, " ", kX}},
    {"digit Esc digit as typed into an entry",
     "1\x1b"
     "5",
     {"1", keys::kEsc, "5"}},
    {"Alt+O alone", "\x1bO", {Extended(24)}},
    {"Alt+O then Enter", "\x1bO\r", {Extended(24), keys::kEnter}},
    {"Esc and [ alone", "\x1b[", {keys::kEsc, "["}},
    {"Esc and [ then Enter", "\x1b[\r", {keys::kEsc, "[", keys::kEnter}},
    // Esc.
    {"lone Esc", "\x1b", {keys::kEsc}},
    {"Esc Esc", "\x1b\x1b", {keys::kEsc, keys::kEsc}},
    {"Esc Esc then a letter",
     "\x1b\x1b"
     "a",
     {keys::kEsc, Extended(30)}},
    {"Esc Esc then Enter", "\x1b\x1b\r", {keys::kEsc, keys::kEsc, keys::kEnter}},
    {"Esc three times", "\x1b\x1b\x1b", {keys::kEsc, keys::kEsc, keys::kEsc}},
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
    {"Esc then a non-ASCII key", "\x1b\xc3\xa9", {keys::kEsc, "\x82"}},
};

// Function and cursor keys held with Shift, Ctrl or Alt, as xterm and its
// kin (modifier 2 Shift, 3 Alt, 5 Ctrl, 9 Meta; the sum of the bits plus one)
// and rxvt send them: the PC BIOS's code for each combination.
const Case kModifiedCases[] = {
    {"Shift+F1..F4 (CSI 1;2)",
     "\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S",
     {Extended(84), Extended(85), Extended(86), Extended(87)}},
    {"Shift+F5..F10",
     "\x1b[15;2~\x1b[17;2~\x1b[18;2~\x1b[19;2~\x1b[20;2~\x1b[21;2~",
     {Extended(88), Extended(89), Extended(90), Extended(91), Extended(92), Extended(93)}},
    {"Ctrl+F1..F4 in SS3 form", "\x1bO5P\x1bO5S", {Extended(94), Extended(97)}},
    {"Ctrl+F5..F10",
     "\x1b[15;5~\x1b[17;5~\x1b[18;5~\x1b[19;5~\x1b[20;5~\x1b[21;5~",
     {Extended(98), Extended(99), Extended(100), Extended(101), Extended(102), Extended(103)}},
    {"Alt+F1, Alt+F10", "\x1b[1;3P\x1b[21;3~", {Extended(104), Extended(113)}},
    {"Meta counts as Alt", "\x1b[1;9P", {Extended(104)}},
    {"Shift, Ctrl, Alt with F11",
     "\x1b[23;2~\x1b[23;5~\x1b[23;3~",
     {Extended(135), Extended(137), Extended(139)}},
    {"Shift, Ctrl, Alt with F12",
     "\x1b[24;2~\x1b[24;5~\x1b[24;3~",
     {Extended(136), Extended(138), Extended(140)}},
    {"Ctrl+Left Right End PgDn Home PgUp",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~",
     {Extended(115), Extended(116), Extended(117), Extended(118), Extended(119), Extended(132)}},
    {"Ctrl+Up Down Ins Del",
     "\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~",
     {Extended(141), Extended(145), Extended(146), Extended(147)}},
    {"Alt+Home Up PgUp Left Right",
     "\x1b[1;3H\x1b[1;3A\x1b[5;3~\x1b[1;3D\x1b[1;3C",
     {Extended(151), Extended(152), Extended(153), Extended(155), Extended(157)}},
    {"Alt+End Down PgDn Ins Del",
     "\x1b[1;3F\x1b[1;3B\x1b[6;3~\x1b[2;3~\x1b[3;3~",
     {Extended(159), Extended(160), Extended(161), Extended(162), Extended(163)}},
    {"Alt+vt220 Home and End", "\x1b[1;3~\x1b[4;3~", {Extended(151), Extended(159)}},
    {"Shift leaves the cursor keys as they are",
     "\x1b[1;2A\x1b[1;2B\x1b[1;2H\x1b[3;2~",
     {keys::kUp, keys::kDown, keys::kHome, Extended(83)}},
    {"Alt wins over Ctrl, Ctrl over Shift",
     "\x1b[1;4D\x1b[1;7A\x1b[1;6B\x1b[1;8P",
     {Extended(155), Extended(152), Extended(145), Extended(104)}},
    {"rxvt Shift+arrows", "\x1b[a\x1b[d", {keys::kUp, keys::kLeft}},
    {"rxvt Ctrl+arrows",
     "\x1bOa\x1bOb\x1bOc\x1bOd",
     {Extended(141), Extended(145), Extended(116), Extended(115)}},
    {"rxvt Ctrl and Ctrl+Shift with numbered keys",
     "\x1b[5^\x1b[3@\x1b[11^",
     {Extended(132), Extended(147), Extended(94)}},
    {"Shift+Tab keeps its code", "\x1b[Z", {Extended(15)}},
    // An Esc just before a key's sequence is a key of its own: Esc pressed
    // and then a cursor key, bunched on the way, are still two keys.
    {"Esc before a sequence is two keys",
     "\x1b\x1b[A\x1b\x1b[6~\x1b\x1bOP\x1b\x1b[[A",
     {keys::kEsc, Extended(72), keys::kEsc, Extended(81), keys::kEsc, Extended(59), keys::kEsc,
      Extended(59)}},
    {"Esc before a modified sequence is two keys", "\x1b\x1b[1;5A", {keys::kEsc, Extended(141)}},
    {"Esc before an unknown sequence stands alone", "\x1b\x1b[99~x", {keys::kEsc, kX}},
    {"Esc before a keypad key stands alone", "\x1b\x1bOp", {keys::kEsc, "0"}},
    {"Esc Esc [ alone", "\x1b\x1b[", {keys::kEsc, keys::kEsc, "["}},
    {"Esc Esc O alone", "\x1b\x1bO", {keys::kEsc, Extended(24)}},
};

TEST(KeyDecoder, SequencesGiveTheirKeys) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys)) << c.name;
  }
}

// The modifier number less one is a set of bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta. When several are
// set Alt is taken first, then Ctrl: 7 is 6 + 1, Alt and Ctrl, so \x1b[1;7A must give Alt+Up, 152;
// 6 is 5 + 1, Shift and Ctrl, so \x1b[1;6B gives Ctrl+Down, 145.
TEST(KeyDecoder, ModifiedKeysGiveThePcCodes) {
  for (const Case& c : kModifiedCases) {
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys)) << c.name;
  }
}

TEST(KeyDecoder, EveryPrefixOfASequenceFedAloneStillGivesTheKey) {
  // Terminals may deliver a sequence over several reads.
  for (const std::string& sequence : {std::string("\x1b[1;5A"), std::string("\x1b[21~"),
                                      std::string("\x1bOP"), std::string("\x1b[[B")}) {
    KeyDecoder decoder;
    for (size_t i = 0; i < sequence.size(); ++i) {
      // The bytes come 1 ms apart, so the longest sequence, six bytes, is complete after 5 ms,
      // well inside the time-out.
      decoder.Feed(sequence.substr(i, 1), 0.001 * static_cast<double>(i));
      // Ticking between bytes is what could wrongly split a sequence; at these times it must leave
      // the pending bytes alone.
      decoder.Tick(0.001 * static_cast<double>(i));
    }
    decoder.Tick(1.0);
    const std::vector<std::string> keys = Drain(decoder);
    ASSERT_EQ(keys.size(), 1u) << Show(keys);
    EXPECT_EQ(keys[0].size(), 2u);
    // Each of the four is an extended key, a zero byte and a code; which code it is stays
    // unchecked here.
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
  // A Tick exactly at the deadline already ends the wait; the one 20 ms after the Esc did not.
  decoder.Tick(10.0 + KeyDecoder::kEscTimeout);
  EXPECT_EQ(decoder.Next(), keys::kEsc);
  // With the Esc given out nothing is pending, so there is no deadline left to wake for.
  EXPECT_EQ(decoder.Deadline(), kForever);
}

TEST(KeyDecoder, BytesWithinTheTimeOutContinueTheSequence) {
  struct TimedCase {
    const char* name;
    std::string rest;
    double restAt;  // the rest is read at this time, after Esc at 0
    std::vector<std::string> keys;
  };
  const TimedCase cases[] = {
      {"rest in time", "[A", 0.010, {keys::kUp}},
      {"rest after the time-out", "[A", 0.040, {keys::kEsc, "[", "A"}},
      {"Enter in time is still Enter", "\r", 0.010, {keys::kEsc, keys::kEnter}},
      {"a digit in time is still the digit", "5", 0.010, {keys::kEsc, "5"}},
      {"a letter in time is Alt", "a", 0.010, {Extended(30)}},
      {"a letter after the time-out is the letter", "a", 0.040, {keys::kEsc, "a"}},
  };
  for (const TimedCase& c : cases) {
    KeyDecoder decoder;
    decoder.Feed("\x1b", 0.0);
    // The clock is looked at before the rest arrives. At 0.040 this ends the pending Esc, so [A
    // becomes two ordinary keys; at 0.010 the Esc is still open and the same bytes make Up.
    decoder.Tick(c.restAt);
    decoder.Feed(c.rest, c.restAt);
    // No later Tick follows: every expected key has to be out at restAt itself.
    decoder.Tick(c.restAt);
    EXPECT_EQ(Show(Drain(decoder)), Show(c.keys)) << c.name;
  }
}

TEST(KeyDecoder, ReadsWithoutTickNeverTimeOut) {
  // A busy program that reads late must not split Esc from its sequence: only
  // Tick, called after everything waiting was read, ends a pending Esc.
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0.0);
  // Five seconds late, far past the time-out, yet the bytes still complete Down.
  decoder.Feed("[B", 5.0);
  EXPECT_EQ(Show(Drain(decoder)), Show({keys::kDown}));
}

TEST(KeyDecoder, IncompleteSequenceDeadlineMovesWithEachByte) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[1", 1.0);
  decoder.Feed(";5", 1.020);
  // Counted from the second read at 1.020, not from the Esc at 1.0.
  EXPECT_DOUBLE_EQ(decoder.Deadline(), 1.020 + KeyDecoder::kEscTimeout);
  decoder.Tick(1.030);
  decoder.Feed("A", 1.030);
  EXPECT_EQ(decoder.Next(), Extended(141));  // Ctrl+Up
}

TEST(KeyDecoder, GarbageFloodIsSwallowedAndDecodingGoesOn) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[", 0.0);
  // 160,000 parameter bytes, none of which can end the sequence; the digits must not come out as
  // typed keys.
  for (int i = 0; i < 10000; ++i) decoder.Feed("1;2;3;4;5;6;7;8;", 0.0);
  decoder.Feed("A", 0.0);  // ends the overlong sequence: not Up
  decoder.Feed("\x1b[B", 0.0);
  EXPECT_EQ(Show(Drain(decoder)), Show({keys::kDown}));
}

TEST(KeyDecoder, KeysBeyondTheBufferAreLost) {
  KeyDecoder decoder;
  // One key for each byte: the a's fill the queue, so b and c find no room. Newer keys are dropped
  // and those already queued stay.
  decoder.Feed(std::string(KeyDecoder::kMaxQueued, 'a') + "bc", 0.0);
  const std::vector<std::string> keys = Drain(decoder);
  ASSERT_EQ(keys.size(), KeyDecoder::kMaxQueued);
  EXPECT_EQ(keys.back(), "a");
  decoder.Feed("d", 0.0);
  EXPECT_EQ(decoder.Next(), "d");  // room again once read
}

TEST(KeyDecoder, FeedingNoMoreThanTheRoomLosesNoKey) {
  // Each group ends pieces in states that owe keys when they end (Esc,
  // "ESC [", "ESC O", "ESC ESC ["), and the next byte gives those keys and
  // its own.
  const std::string group =
      "\x1b\r\x1b[\r\x1bO\x03"
      "ab\x1b\x1b[\r";
  // 13 keys from 14 bytes, yet a single byte can release several: the Enter after \x1b[ gives Esc,
  // [ and Enter at once. Room therefore has to allow for keys still owed, not just count bytes.
  const std::vector<std::string> groupKeys = {
      keys::kEsc, keys::kEnter, keys::kEsc, "[",        keys::kEnter, Extended(24), "\x03",
      "a",        "b",          keys::kEsc, keys::kEsc, "[",          keys::kEnter};
  constexpr int kGroups = 40;  // 520 keys: more than the queue holds
  std::string typed;
  for (int i = 0; i < kGroups; ++i) typed += group;
  KeyDecoder decoder;
  std::size_t fed = 0;
  std::vector<std::string> keys;
  // The limit on rounds ends the loop if Room stayed at 0; the check of fed below would then fail.
  for (int rounds = 0; fed < typed.size() && rounds < 10000; ++rounds) {
    const std::size_t n = std::min(decoder.Room(), typed.size() - fed);
    decoder.Feed(std::string_view(typed).substr(fed, n), 0.0);
    fed += n;
    ASSERT_LE(decoder.Queued(), KeyDecoder::kMaxQueued);
    // The reader takes a few keys at a time, as a busy mode does.
    for (int k = 0; k < 5 && decoder.HasKey(); ++k) keys.push_back(decoder.Next());
  }
  ASSERT_EQ(fed, typed.size());
  decoder.Tick(1.0);
  for (std::string key = decoder.Next(); !key.empty(); key = decoder.Next()) keys.push_back(key);
  // Checked before the slices below, which would run past the end of a short list.
  ASSERT_EQ(keys.size(), groupKeys.size() * kGroups);
  for (int i = 0; i < kGroups; ++i) {
    // Group i starts at 13 * i; comparing group by group names the first place where a key was
    // lost or doubled.
    const auto from = keys.begin() + static_cast<std::ptrdiff_t>(groupKeys.size()) * i;
    ASSERT_EQ(Show({from, from + static_cast<std::ptrdiff_t>(groupKeys.size())}), Show(groupKeys))
        << "group " << i;
  }
}

}  // namespace
}  // namespace sd
