#pragma once
// Helpers shared by the configuration file and its export twin.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The document as the mouse files hold it: indentation 4, CR LF line ends, no line end after
// the closing brace.
std::string MouseJsonText(const nlohmann::json& doc);

// A number as a 32-bit value: integers keep their low 32 bits, fractions are cut toward zero.
// Anything else throws the JSON library's type error, a fraction outside the 32-bit range
// std::range_error.
std::int32_t MouseJsonInt(const nlohmann::json& value);
std::uint32_t MouseJsonUInt(const nlohmann::json& value);
