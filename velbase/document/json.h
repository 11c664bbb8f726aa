// The JSON value tree, its parser, and the text writer with the map file's number and string rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velbase/geometry/util.h"

namespace velbase::json {

struct Member;
class Value;
using Array = std::vector<Value>;
// Members sorted by key in ascending byte order, each key once.
using Object = std::vector<Member>;

enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

class Value {
  public:
    // Defined below `Member`: building the variant needs every alternative complete.
    Value();
    Value(std::nullptr_t);
    Value(bool b);
    Value(std::uint64_t u);
    // Negative integers are held as Int, the others as UInt, as the parser does.
    static Value integer(std::int64_t i);
    Value(double f);
    Value(std::string s);
    Value(const char *s);
    Value(Array a);
    Value(Object o);

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_object() const { return kind() == Kind::Object; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_string() const { return kind() == Kind::String; }

    bool as_bool() const { return std::get<bool>(v_); }
    std::uint64_t as_uint() const { return std::get<std::uint64_t>(v_); }
    std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
    double as_float() const { return std::get<double>(v_); }
    const std::string &as_string() const { return std::get<std::string>(v_); }
    const Array &as_array() const { return std::get<Array>(v_); }
    Array &as_array() { return std::get<Array>(v_); }
    const Object &as_object() const { return std::get<Object>(v_); }
    Object &as_object() { return std::get<Object>(v_); }

    // Object access by key; null when absent or not an object.
    const Value *find(std::string_view key) const;
    Value *find(std::string_view key);
    // Sets a member, keeping the keys sorted; the value must be an object.
    void set(std::string_view key, Value v);
    // Removes a member and gives its value, if it was there.
    bool take(std::string_view key, Value &out);

    bool operator==(const Value &) const = default;

  private:
    std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array,
                 Object>
        v_;
};

struct Member {
    std::string key;
    Value value;
    bool operator==(const Member &) const = default;
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(std::uint64_t u) : v_(u) {}
inline Value::Value(double f) : v_(f) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(const char *s) : v_(std::string(s)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}

// Deepest nesting of arrays and objects the parser accepts.
inline constexpr int max_depth = 128;

// What the parser does with a key repeated in one object: keep the value that comes last (map
// files), or refuse the text.
enum class RepeatedKeys : std::uint8_t { KeepLast, Refuse };

// Parses one JSON value with only white space around it. Errors read
// "{} at line {} column {}".
Result<Value> parse(std::string_view text, RepeatedKeys keys = RepeatedKeys::KeepLast);

// Shortest round-trip text of a float at 64-bit and 32-bit width, with the plain and exponent
// ranges of the map file ("0.1", "100.0", "1e+16", "-0.0"); NaN and infinities give "null".
void append_f64(std::string &out, double v);
void append_f32(std::string &out, float v);
std::string format_f64(double v);
std::string format_f32(float v);
// A JSON string literal with its escapes.
void append_string(std::string &out, std::string_view s);

// Writes JSON text in the pretty (two-space indent) or the compact layout. Values, keys and
// brackets are given in order; the writer places separators, line breaks and indentation.
class Writer {
  public:
    Writer(std::string &out, bool pretty) : out_(out), pretty_(pretty) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view k);

    void null();
    void boolean(bool b);
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f64(double v);
    void f32(float v);
    void string(std::string_view s);
    // Any value of the tree, floats at 64-bit width.
    void value(const Value &v);

    bool pretty() const { return pretty_; }

  private:
    struct Frame {
        bool has_members = false;
    };
    void before_value();
    void newline_indent();

    std::string &out_;
    bool pretty_;
    bool after_key_ = false;
    std::vector<Frame> frames_;
};

// Characters of a text that a message quotes; a longer text is cut there and marked with "…".
inline constexpr std::size_t quote_limit = 200;

// The text that names an unexpected value in read messages: "null", "boolean `true`",
// "integer `-1`", "floating point `7.0`", "string \"x\"", "sequence", "map". A string is quoted
// to at most `quote_limit` characters.
std::string describe(const Value &v);

// A text as a message quotes it: whole up to `quote_limit` characters, else cut after that many
// (never inside a UTF-8 sequence) with "…" after the cut.
std::string quote_excerpt(std::string_view s);

} // namespace velbase::json
