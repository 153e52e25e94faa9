/*
 * Parses, prints and orders semantic versions. parse cuts build metadata after the first '+', then
 * the pre-release after the first '-' in what remains, checks each dot-separated identifier and
 * requires exactly three numeric core parts. to_string rebuilds the text from the fields, and
 * operator<=> ranks by core numbers, then by pre-release identifiers, never looking at build.
 */
#include "framework/core/semver.hpp"

#include <charconv>
#include <vector>

namespace fw {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Always yields at least one part and keeps empty ones: "1..2" gives "1", "", "2", and "" gives
// one empty part, which the identifier checks then refuse.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

Result<uint64_t> numeric(std::string_view part, std::string_view what) {
  if (!is_digits(part)) return fail("invalid " + std::string(what) + " version number");
  // Only a lone zero may start with '0': "0" passes, "01" fails.
  if (part.size() > 1 && part[0] == '0') return fail("leading zero in " + std::string(what));
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars reports values beyond the uint64_t maximum as out of range; these come back as too
  // large.
  if (ec != std::errc() || ptr != part.data() + part.size()) {
    return fail(std::string(what) + " version number is too large");
  }
  return value;
}

// The flag is false for build metadata, where "001" is accepted, and true for the pre-release,
// where a numeric identifier may not have a leading zero.
Result<void> check_dotted(std::string_view text, bool numeric_leading_zero_forbidden) {
  for (auto id : split(text, '.')) {
    if (!is_identifier(id)) return fail("invalid identifier in version");
    if (numeric_leading_zero_forbidden && is_digits(id) && id.size() > 1 && id[0] == '0') {
      return fail("leading zero in pre-release identifier");
    }
  }
  return {};
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // '+' is cut first because build metadata may contain '-': in "1.0.0-rc.1+exp-2" the build is
  // "exp-2", and the dash search then finds "-rc.1".
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    if (auto ok = check_dotted(v.build, false); !ok) return std::unexpected(ok.error());
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(rest.substr(dash + 1));
    if (auto ok = check_dotted(v.pre_release, true); !ok) return std::unexpected(ok.error());
    rest = rest.substr(0, dash);
  }
  auto parts = split(rest, '.');
  if (parts.size() != 3) return fail("expected major.minor.patch");
  // All three parts are parsed before any is checked, and errors are reported in major, minor,
  // patch order.
  auto major = numeric(parts[0], "major");
  auto minor = numeric(parts[1], "minor");
  auto patch = numeric(parts[2], "patch");
  if (!major) return std::unexpected(major.error());
  if (!minor) return std::unexpected(minor.error());
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build.empty()) s += "+" + build;
  return s;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // With equal cores, a version without a pre-release outranks one with it, so 1.0.0-alpha <
  // 1.0.0.
  if (pre_release.empty() || other.pre_release.empty()) {
    if (pre_release.empty() && other.pre_release.empty()) return std::strong_ordering::equal;
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  auto mine = split(pre_release, '.');
  auto theirs = split(other.pre_release, '.');
  for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
    bool a_num = is_digits(mine[i]), b_num = is_digits(theirs[i]);
    if (a_num && b_num) {
      // Numeric identifiers have no leading zeros after parse, so comparing length and then the
      // digit text orders them by value without converting: "9" < "10" because 1 < 2 characters.
      if (auto c = mine[i].size() <=> theirs[i].size(); c != 0) return c;
      if (auto c = mine[i] <=> theirs[i]; c != 0) return c;
    } else if (a_num != b_num) {
      // A numeric identifier ranks below an alphanumeric one, e.g. "1" < "alpha".
      return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = mine[i] <=> theirs[i]; c != 0) {
      return c;
    }
  }
  // When all shared identifiers are equal, the longer list ranks higher: "alpha" < "alpha.1".
  return mine.size() <=> theirs.size();
}

}  // namespace fw
