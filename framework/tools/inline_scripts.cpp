/*
 * Pulls inline script text out of HTML in one forward scan over '<' positions. Comments are jumped
 * over, and a '<' with no letter after it is stepped past. Any other tag is parsed by
 * read_start_tag, and the tag's end becomes the new scan position. A script body ends at
 * find_end_tag's match and is kept, newline-normalized, only when the tag has no src. Style,
 * textarea and title bodies are skipped the same way, so tags inside them are never read.
 */
#include "framework/tools/inline_scripts.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace fw::tools {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// The first "</name" at or after `from` that really closes the element (followed by a space,
// "/" or ">"); the end of the text when there is none.
size_t find_end_tag(std::string_view html, std::string_view name, size_t from) {
  // Each "</" is a candidate; "</scripts>" fails because "s" follows the name.
  for (size_t at = html.find("</", from); at != std::string_view::npos;
       at = html.find("</", at + 2)) {
    const size_t after = at + 2 + name.size();
    // Later candidates lie further right and have even less room, so none of them can match.
    if (after > html.size()) break;
    if (!equals_ignoring_case(html.substr(at + 2, name.size()), name)) continue;
    if (after == html.size() || is_space(html[after]) || html[after] == '/' || html[after] == '>') {
      return at;
    }
  }
  return html.size();
}

struct StartTag {
  std::string name;  // lower case
  bool has_src = false;
  size_t end = 0;  // just past its ">", or the text's end when unterminated
};

// Reads the start tag whose name begins at `at` (just past "<").
StartTag read_start_tag(std::string_view html, size_t at) {
  StartTag tag;
  while (at < html.size() && !is_space(html[at]) && html[at] != '/' && html[at] != '>') {
    tag.name += lower(html[at++]);
  }
  while (at < html.size()) {
    while (at < html.size() && (is_space(html[at]) || html[at] == '/')) ++at;
    if (at >= html.size()) break;
    if (html[at] == '>') {
      tag.end = at + 1;
      return tag;
    }
    const size_t name_start = at;
    // This character is taken before the stop test, so a leading "=" belongs to the name.
    ++at;  // an attribute name may start with "="
    while (at < html.size() && !is_space(html[at]) && html[at] != '/' && html[at] != '>' &&
           html[at] != '=') {
      ++at;
    }
    // Only presence counts; the value and any repeats are ignored.
    if (equals_ignoring_case(html.substr(name_start, at - name_start), "src")) tag.has_src = true;
    while (at < html.size() && is_space(html[at])) ++at;
    if (at >= html.size() || html[at] != '=') continue;
    ++at;
    while (at < html.size() && is_space(html[at])) ++at;
    if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
      // A ">" inside quotes does not end the tag; an unclosed quote runs to the text's end.
      const size_t close = html.find(html[at], at + 1);
      at = close == std::string_view::npos ? html.size() : close + 1;
    } else {
      while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
    }
  }
  tag.end = html.size();
  return tag;
}

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // CR LF collapses to one LF: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> inline_script_texts(std::string_view html) {
  static constexpr std::array<std::string_view, 3> kTextElements{"style", "textarea", "title"};
  std::vector<std::string> scripts;
  size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (html.substr(at).starts_with("<!--")) {
      const size_t close = html.find("-->", at + 4);
      // An unclosed comment hides everything after it.
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    if (at + 1 >= html.size() || !std::isalpha(static_cast<unsigned char>(html[at + 1]))) {
      ++at;  // an end tag, a doctype, or a bare "<"
      continue;
    }
    const StartTag tag = read_start_tag(html, at + 1);
    at = tag.end;
    if (tag.name == "script") {
      const size_t close = find_end_tag(html, "script", at);
      // An unclosed script runs to the text's end; a src script's body is still skipped.
      if (!tag.has_src) scripts.push_back(normalize_newlines(html.substr(at, close - at)));
      // The scan resumes at "</", which the next pass steps over as an end tag.
      at = close;
    } else if (std::find(kTextElements.begin(), kTextElements.end(), tag.name) !=
               kTextElements.end()) {
      at = find_end_tag(html, tag.name, at);
    }
  }
  return scripts;
}

}  // namespace fw::tools
