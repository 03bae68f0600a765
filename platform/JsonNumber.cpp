/*
 * Turns a JSON number into a 64-bit integer in two ways, both choosing by the type stored in the
 * value. ReadJsonNumber bends what does not fit, while CheckedJsonInteger returns nothing for it.
 * Both test a double against the range before the cast, because converting one outside it is
 * undefined in C++.
 */
#include "platform/JsonNumber.h"

#include <cmath>

using nlohmann::json;

std::int64_t ReadJsonNumber(const json& v) {
    switch (v.type()) {
        case json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        case json::value_t::number_integer:
            return v.get<std::int64_t>();
        case json::value_t::number_unsigned:
            // Values from 2^63 up wrap to negative ones with the same 64 bits.
            return static_cast<std::int64_t>(v.get<std::uint64_t>());
        case json::value_t::number_float: {
            double d = std::trunc(v.get<double>());
            // NaN would fail both range tests below and reach the cast.
            if (std::isnan(d)) return 0;
            // 9.2e18 lies just under 2^63, about 9.223e18, so a double that passes both tests
            // fits.
            if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
            if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(d);
        }
        default:
            // The JSON library's own error: "type must be number, but is ...".
            return v.get<std::int64_t>();
    }
}

std::optional<std::int64_t> CheckedJsonInteger(const json& v, std::int64_t lo, std::int64_t hi) {
    std::int64_t n = 0;
    switch (v.type()) {
        case json::value_t::number_integer:
            n = *v.get_ptr<const json::number_integer_t*>();
            break;
        case json::value_t::number_unsigned: {
            const std::uint64_t u = *v.get_ptr<const json::number_unsigned_t*>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            n = static_cast<std::int64_t>(u);
            break;
        }
        case json::value_t::number_float: {
            const double d = *v.get_ptr<const json::number_float_t*>();
            // Compared as doubles first: only a value inside the 64-bit range is converted.
            if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
            // The upper test is >= because 2^63 itself is one too many, while -2^63 is still a
            // valid value.
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
            n = static_cast<std::int64_t>(d);
            break;
        }
        default:
            return std::nullopt;  // boolean, string, null, array, object
    }
    if (n < lo || n > hi) return std::nullopt;
    return n;
}
