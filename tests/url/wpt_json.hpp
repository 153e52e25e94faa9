// Test helper: reading WPT JSON data with a strict JSON parser.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace fw::url::testing {

// The data holds lone surrogates (\uD83D without its pair), which JavaScript
// turns into U+FFFD when it converts the string to a USVString. Do the same
// on the JSON text so that a strict JSON parser accepts it.
inline std::string replace_lone_surrogates(const std::string& text) {
  auto hex4 = [&](std::size_t at, unsigned& v) {
    if (at + 4 > text.size()) return false;
    v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const char c = text[k];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= unsigned(c - 'A' + 10);
      else
        return false;
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    if (text[i + 1] != 'u') {
      out.append(text, i, 2);
      ++i;
      continue;
    }
    unsigned v = 0;
    if (!hex4(i + 2, v)) {
      out.append(text, i, 2);
      ++i;
      continue;
    }
    if (v >= 0xD800 && v <= 0xDBFF) {
      unsigned lo = 0;
      if (i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' && hex4(i + 8, lo) &&
          lo >= 0xDC00 && lo <= 0xDFFF) {
        out.append(text, i, 12);
        i += 11;
        continue;
      }
      out.append("\\uFFFD");
      i += 5;
      continue;
    }
    if (v >= 0xDC00 && v <= 0xDFFF) {
      out.append("\\uFFFD");
      i += 5;
      continue;
    }
    out.append(text, i, 6);
    i += 5;
  }
  return out;
}

// One data file of the test data directory, or a null value when it is missing.
inline nlohmann::json load_wpt_data(const std::string& name) {
  std::ifstream f(std::string(FW_URL_TESTDATA_DIR "/") + name);
  if (!f) return nlohmann::json();
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return nlohmann::json::parse(replace_lone_surrogates(text));
}

struct WptTally {
  int total = 0;
  int passed = 0;
};

// Runs every object entry; `run` answers "" for a pass or what differed. An entry that fails
// without being listed in `expected_failures`, or passes while listed, fails the test.
template <class KeyOf, class Run>
WptTally run_wpt_entries(const nlohmann::json& data,
                         const std::map<std::string, std::string>& expected_failures, KeyOf key_of,
                         Run run) {
  WptTally tally;
  for (const nlohmann::json& e : data) {
    if (!e.is_object()) continue;
    ++tally.total;
    const std::string key = key_of(e);
    const std::string result = run(e);
    const bool listed = expected_failures.contains(key);
    if (result.empty()) {
      ++tally.passed;
      if (listed) ADD_FAILURE() << "listed as expected failure but passes now: " << key;
    } else if (!listed) {
      ADD_FAILURE() << "entry " << tally.total << " fails: " << key << "\n  " << result;
    }
  }
  return tally;
}

}  // namespace fw::url::testing
