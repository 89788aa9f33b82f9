#include "read/record.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace sd::read {

namespace {

// Assigns a value that JSON can hold as it is: anything but a Number.
template <typename Json>
void Assign(Json& slot, const Value& value) {
  std::visit(
      [&slot](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (!std::is_same_v<T, Number>) slot = v;
      },
      value);
}

std::string CsvCell(std::string text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvText(const Value& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return {};
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const auto* integer = std::get_if<long long>(&value)) return std::to_string(*integer);
  if (const auto* text = std::get_if<std::string>(&value)) return CsvCell(*text);
  if (const auto* number = std::get_if<Number>(&value)) return number->text;
  std::string joined;
  for (const std::string& text : std::get<Texts>(value)) {
    if (!joined.empty()) joined += '\n';
    joined += text;
  }
  return CsvCell(joined);
}

}  // namespace

const Value* Record::Find(const std::string& name) const {
  for (const Field& field : fields_) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

void Record::Set(std::size_t index, Value value) {
  Value& slot = fields_.at(index).value;
  if (slot == value) return;
  slot = std::move(value);
  version_ = NextVersion();
}

void Record::SetTime(std::string_view time) {
  if (fields_.empty()) return;
  // Into the text it had, where it has one: no new text for each frame.
  if (auto* text = std::get_if<std::string>(&fields_.front().value)) {
    text->assign(time);
  } else {
    fields_.front().value = std::string(time);
  }
}

std::string Record::JsonKey(const std::string& name) {
  std::string key = nlohmann::json(name).dump();
  key += ':';
  return key;
}

std::uint64_t Record::NextVersion() {
  // One thread makes the records: a plain counter is enough.
  static std::uint64_t last = 0;
  return ++last;
}

std::string Record::JsonValue(const Value& value) {
  std::string text;
  AppendJsonValue(text, value);
  return text;
}

void Record::AppendJsonValue(std::string& out, const Value& value) {
  if (const auto* number = std::get_if<Number>(&value)) {
    out += number->text;
    return;
  }
  // A text of printable characters that JSON writes as they are (no quote,
  // no backslash) is the text between quotes: the library would write the
  // same bytes.
  if (const auto* text = std::get_if<std::string>(&value)) {
    const bool plain = std::all_of(text->begin(), text->end(), [](char c) {
      return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    });
    if (plain) {
      out += '"';
      out += *text;
      out += '"';
      return;
    }
  }
  nlohmann::json json;
  Assign(json, value);
  out += json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Record::CsvCellOf(const Value& value) {
  return CsvText(value);
}

std::string Record::JsonText() const {
  // One object, dumped once. A number stands in as a text that no value can
  // hold (values are printable ASCII, and the library writes this control
  // character as \u0001), and its own digits replace it after the dump.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  std::vector<const std::string*> numbers;
  for (const Field& field : fields_) {
    nlohmann::ordered_json& slot = object[field.name];
    if (const auto* number = std::get_if<Number>(&field.value)) {
      std::string standIn(1, '\x01');
      standIn += std::to_string(numbers.size());
      slot = std::move(standIn);
      numbers.push_back(&number->text);
    } else {
      Assign(slot, field.value);
    }
  }
  // Texts are printable ASCII already; a byte that is not would be replaced
  // rather than end the run.
  std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::size_t from = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string standIn = "\"\\u0001" + std::to_string(i) + "\"";
    const std::size_t at = text.find(standIn, from);
    text.replace(at, standIn.size(), *numbers[i]);
    from = at + numbers[i]->size();
  }
  return text;
}

std::string Record::CsvHeader() const {
  std::string row;
  for (const Field& field : fields_) {
    if (!row.empty()) row += ',';
    row += CsvCell(field.name);
  }
  return row;
}

std::string Record::CsvRow() const {
  std::string row;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) row += ',';
    row += CsvText(fields_[i].value);
  }
  return row;
}

}  // namespace sd::read
