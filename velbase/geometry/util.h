// Small shared helpers: the result type, the fatal stop, and the float rules every module uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace velbase {

// The failure half of a Result, built with `failure(...)`.
template <class E> struct Failure { E error; };

template <class E> Failure<std::decay_t<E>> failure(E &&e) {
    return {std::forward<E>(e)};
}
inline Failure<std::string> failure(const char *e) {
    return {std::string(e)};
}

// An expected failure as a value: either a T or an error E (the text the user sees).
template <class T, class E = std::string> class Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class F> Result(Failure<F> f) : v_(std::in_place_index<1>, E(std::move(f.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T &value() { return std::get<0>(v_); }
    const T &value() const { return std::get<0>(v_); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const E &error() const { return std::get<1>(v_); }

  private:
    std::variant<T, E> v_;
};

// Stops the program on a broken internal invariant, with its short fixed statement.
[[noreturn]] void fatal(const char *statement);

// Float to integer, saturating at the bounds; NaN gives 0.
std::int32_t saturate_i32(double v);
std::int64_t saturate_i64(double v);
std::int16_t saturate_i16(double v);

// Rounds halves away from zero.
double round_half_away(double v);

// Floor division and the matching remainder (0 to d - 1) for grid indices.
constexpr std::int32_t floor_div(std::int32_t a, std::int32_t d) {
    std::int32_t q = a / d;
    return (a % d != 0 && ((a < 0) != (d < 0))) ? q - 1 : q;
}
constexpr std::int32_t floor_mod(std::int32_t a, std::int32_t d) {
    return a - floor_div(a, d) * d;
}

// A total order of doubles for sorting: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
bool total_less(double a, double b);

// Decodes the UTF-8 sequence at byte `i` (below `s.size()`): gives its length and stores its code
// point, or gives 0 when the bytes there are no valid sequence (a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF, or a sequence cut short).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t &cp);

} // namespace velbase
