// application/x-www-form-urlencoded (WHATWG URL Standard, section 5).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw::url {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The application/x-www-form-urlencoded parser: splits at "&", drops empty
// sequences, splits each at its first "=", turns "+" into a space, percent-
// decodes, and decodes UTF-8 with every bad sequence replaced by U+FFFD.
// Pairs keep their order; duplicate names are kept.
FormPairs parse_form_urlencoded(std::string_view input);

// The application/x-www-form-urlencoded serializer (URLSearchParams' toString).
std::string serialize_form_urlencoded(const FormPairs& pairs);

}  // namespace fw::url
