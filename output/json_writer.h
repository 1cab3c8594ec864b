#pragma once
// The one JSON of every program: a value built as the output is gathered, written as one
// compact line. Strings are written as Qt's QJsonDocument writes them (a byte that
// begins no UTF-8 character becomes U+FFFD), so a script reads every program alike.
// Plain C++: no Qt.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace rad::output {

class JsonValue;

class JsonArray {
 public:
  void append(JsonValue value);
  bool empty() const { return items_.empty(); }
  const std::vector<JsonValue>& items() const { return items_; }

 private:
  std::vector<JsonValue> items_;
};

class JsonObject {
 public:
  // The member `key`; a new one is null and comes after those written before it.
  JsonValue& operator[](std::string_view key);
  bool contains(std::string_view key) const;
  const std::vector<std::pair<std::string, JsonValue>>& members() const { return members_; }

 private:
  std::vector<std::pair<std::string, JsonValue>> members_;
};

class JsonValue {
 public:
  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : value_(b) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) JsonValue(T n) : value_(static_cast<int64_t>(n)) {}
  JsonValue(double real) : value_(real) {}
  JsonValue(std::string text) : value_(std::move(text)) {}
  JsonValue(std::string_view text) : value_(std::string(text)) {}
  JsonValue(const char* text) : value_(std::string(text)) {}
  JsonValue(JsonArray array) : value_(std::move(array)) {}
  JsonValue(JsonObject object) : value_(std::move(object)) {}
  // The value, or null without one.
  template <class T>
  static JsonValue orNull(const std::optional<T>& v) {
    return v ? JsonValue(*v) : JsonValue();
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  using Variant = std::variant<std::monostate, bool, int64_t, double, std::string, JsonArray, JsonObject>;
  const Variant& variant() const { return value_; }

 private:
  Variant value_;
};

// How an object's members follow each other: as written (radreport's statistics, in the
// order the README lists them), or sorted by name (radarchive and radlink, as Qt's
// QJsonObject keeps them).
enum class KeyOrder { AsWritten, Sorted };

// One line without spaces. An integer in decimal; a real with ten significant digits
// ("%.10g" in the C locale), null when it is no number; a string with `"`, `\` and the
// control characters escaped, every other character as UTF-8.
std::string toJson(const JsonValue& value, KeyOrder order);

// RFC 4648, "=" padded: what every script language decodes without help.
std::string base64(std::string_view bytes);

// A file's name, for a script that is to open the file: `key` holds `shown` (the name
// as the text says it), and where that is not the name byte for byte (a byte that is no
// UTF-8, which a string holds as U+FFFD, or a character `shown` replaced) `key`_bytes
// holds the name's bytes in base64 (RFC 4648, "=" padded).
void putFileName(JsonObject& object, std::string_view key, std::string_view name, std::string_view shown);
inline void putFileName(JsonObject& object, std::string_view key, std::string_view name) {
  putFileName(object, key, name, name);
}

}  // namespace rad::output
