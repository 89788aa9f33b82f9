#include "read/record.h"

#include <nlohmann/json.hpp>

namespace sd::read {

namespace {

std::string JsonValue(const Value& value) {
  if (const auto* number = std::get_if<Number>(&value)) return number->text;
  nlohmann::json json;
  std::visit(
      [&json](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (!std::is_same_v<T, Number>) json = v;
      },
      value);
  // Texts are printable ASCII already; a byte that is not would be replaced
  // rather than end the run.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

std::string Record::JsonText() const {
  std::string text = "{";
  for (const Field& field : fields_) {
    if (text.size() > 1) text += ',';
    text += nlohmann::json(field.name).dump();
    text += ':';
    text += JsonValue(field.value);
  }
  return text + '}';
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
