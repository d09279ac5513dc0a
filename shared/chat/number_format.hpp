#pragma once
// Display texts of figures with two, one or no decimals: always a full stop, no grouping, no
// locale; large and tiny values in the exponent form of the system's number text ("1.0E7").
// Each rounds halves up (also below zero: −2.5 gives −2) and limits to the signed 32-bit range,
// infinities included; NaN throws platform::IllegalArgumentError "Cannot round NaN value.".

#include <string>

namespace vorla::chat {

std::string formatDecimal(double value);
std::string formatSingleDecimal(double value);
std::string formatInteger(double value);

}  // namespace vorla::chat
