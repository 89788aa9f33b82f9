// Record: one reading as the read command writes it, an ordered list of
// named fields. A number keeps the digits the instrument wrote (10.00 stays
// 10.00), so it is held as its text and written as a JSON number, never
// through a floating-point value. Texts hold only printable ASCII (see
// EscapedText), so no record can carry a line byte to a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sd::read {

// A number as JSON writes it: an optional "-", digits without leading zeros,
// an optional point and digits.
struct Number {
  std::string text;
  bool operator==(const Number&) const = default;
};

using Texts = std::vector<std::string>;
using Value = std::variant<std::nullptr_t, bool, long long, std::string, Number, Texts>;

struct Field {
  std::string name;
  Value value;
  bool operator==(const Field&) const = default;
};

class Record {
 public:
  Record() = default;
  // Room for `fields` fields, so that adding them moves none.
  explicit Record(std::size_t fields) {
    fields_.reserve(fields);
    fieldVersions_.reserve(fields);
  }
  void Add(std::string name, Value value) {
    fields_.push_back({std::move(name), std::move(value)});
    version_ = NextVersion();
    fieldVersions_.push_back(version_);
  }
  const std::vector<Field>& fields() const { return fields_; }
  // The field named `name`; nullptr when there is none.
  const Value* Find(const std::string& name) const;
  // The value of the field at `index` (one of fields()), for a reading of
  // the same kind taken anew: the version changes only when the value does.
  void Set(std::size_t index, Value value);
  // The same for a text, written into the text the field holds (no new
  // string where it fits in that one's room).
  void SetText(std::size_t index, std::string_view text);
  // The text of the field at `index` (made a text if it is not one), for
  // the caller to write anew in place: the versions change whatever it
  // writes.
  std::string& RewriteText(std::size_t index);
  // Every record starts with its time: the same reading at another time.
  void SetTime(std::string_view time);
  // Which content the fields after the time hold: a record and its copies
  // keep it (SetTime too), and any field added gives it a value that no
  // other record has had, so a writer that saw this version already has
  // the text of every field but the time.
  std::uint64_t version() const { return version_; }
  // The same for the field at `index` alone (its name and value), the time
  // included: a writer that saw this version of the field already has its
  // text.
  std::uint64_t FieldVersion(std::size_t index) const { return fieldVersions_[index]; }

  // One JSON object on one line, without the line end.
  std::string JsonText() const;
  // The field names, and this record's cells, as one CSV row each (RFC 4180
  // quoting, without the line end): null is an empty cell, a list of texts
  // is one cell with its texts joined by "\n".
  std::string CsvHeader() const;
  std::string CsvRow() const;

  // The pieces of the texts above, for a writer that keeps the pieces of
  // the fields that did not change: a member's `"name":` and its value, and
  // a value as a CSV cell.
  static std::string JsonKey(const std::string& name);
  static std::string JsonValue(const Value& value);
  static std::string CsvCellOf(const Value& value);
  // JsonValue appended to `out`, without a text of its own where it can.
  static void AppendJsonValue(std::string& out, const Value& value);
  // A text as JSON writes it, quotes included, appended to `out`: the same
  // bytes as the library writes (quote, backslash and the control bytes
  // escaped, \b \f \n \r \t short, the others as \u00xx), without going
  // through it unless a byte is above 0x7F.
  static void AppendJsonString(std::string& out, std::string_view text);

 private:
  static std::uint64_t NextVersion();

  void Changed(std::size_t index) {
    version_ = NextVersion();
    fieldVersions_[index] = version_;
  }

  std::vector<Field> fields_;
  std::vector<std::uint64_t> fieldVersions_;
  std::uint64_t version_ = NextVersion();
};

}  // namespace sd::read
