#pragma once
// The one rule for numbers read from JSON that came from outside the program: files on disk and
// answers from the network. No value is converted before it is known to fit.
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

// A number as the program's own files store it: booleans as 0 or 1, fractions cut toward zero,
// fractions beyond the 64-bit range held at its limits; low bits are kept by the caller's cast.
// Throws the JSON library's type error for any other kind.
std::int64_t ReadJsonNumber(const nlohmann::json& v);

// The whole number v holds, when it holds one between lo and hi: a JSON integer, or a number
// written with a fraction or an exponent whose value is whole (200.0, 2e2). Nothing for a
// fraction, a boolean, a string, null, an array or an object, or a value outside lo..hi.
std::optional<std::int64_t> CheckedJsonInteger(const nlohmann::json& v, std::int64_t lo,
                                               std::int64_t hi);

// The same for the range of T.
template <std::integral T>
std::optional<T> CheckedJsonInteger(const nlohmann::json& v) {
    constexpr std::int64_t lo = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    constexpr std::int64_t hi =
        static_cast<std::uint64_t>(std::numeric_limits<T>::max()) >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max()
            : static_cast<std::int64_t>(std::numeric_limits<T>::max());
    const auto n = CheckedJsonInteger(v, lo, hi);
    if (!n) return std::nullopt;
    return static_cast<T>(*n);
}
