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
  Changed(index);
}

void Record::SetText(std::size_t index, std::string_view text) {
  Value& slot = fields_.at(index).value;
  if (const auto* held = std::get_if<std::string>(&slot); held != nullptr && *held == text) return;
  RewriteText(index).assign(text);
}

std::string& Record::RewriteText(std::size_t index) {
  Value& slot = fields_.at(index).value;
  Changed(index);
  if (auto* text = std::get_if<std::string>(&slot)) return *text;
  return slot.emplace<std::string>();
}

void Record::SetTime(std::string_view time) {
  if (fields_.empty()) return;
  // Into the text it had, where it has one: no new text for each frame.
  auto* text = std::get_if<std::string>(&fields_.front().value);
  if (text != nullptr && *text == time) return;
  if (text != nullptr) {
    text->assign(time);
  } else {
    fields_.front().value = std::string(time);
  }
  // The time alone: the record's version stays.
  fieldVersions_.front() = NextVersion();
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
  if (const auto* text = std::get_if<std::string>(&value)) {
    AppendJsonString(out, *text);
    return;
  }
  nlohmann::json json;
  Assign(json, value);
  out += json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Record::AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Written in place, in room for the longest escape of every byte.
  const std::size_t start = out.size();
  out.resize(start + 2 + 6 * text.size());
  char* to = out.data() + start;
  *to++ = '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
      *to++ = c;
      continue;
    }
    if (u >= 0x80) {
      // Texts are printable ASCII already (see EscapedText); one that is not
      // is left to the library, which replaces what is not UTF-8 rather
      // than end the run.
      out.resize(start);
      out += nlohmann::json(std::string(text))
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
    *to++ = '\\';
    switch (u) {
      case '"':
      case '\\':
        *to++ = c;
        break;
      case '\b':
        *to++ = 'b';
        break;
      case '\f':
        *to++ = 'f';
        break;
      case '\n':
        *to++ = 'n';
        break;
      case '\r':
        *to++ = 'r';
        break;
      case '\t':
        *to++ = 't';
        break;
      default:
        *to++ = 'u';
        *to++ = '0';
        *to++ = '0';
        *to++ = kHex[u >> 4];
        *to++ = kHex[u & 15];
    }
  }
  *to++ = '"';
  out.resize(static_cast<std::size_t>(to - out.data()));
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
