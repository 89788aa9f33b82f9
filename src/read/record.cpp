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
  const std::size_t start = out.size();
  out += '"';
  std::size_t plain = 0;  // where the run of bytes written as they are began
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
    if (c >= 0x80) {
      // Texts are printable ASCII already (see EscapedText); one that is not
      // is left to the library, which replaces what is not UTF-8 rather
      // than end the run.
      out.resize(start);
      out += nlohmann::json(std::string(text))
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
    out.append(text, plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (c) {
      case '"':
      case '\\':
        out += static_cast<char>(c);
        break;
      case '\b':
        out += 'b';
        break;
      case '\f':
        out += 'f';
        break;
      case '\n':
        out += 'n';
        break;
      case '\r':
        out += 'r';
        break;
      case '\t':
        out += 't';
        break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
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
