// Internal: the compiled matcher of one URL Pattern component.
//
// The standard compiles each component to an ECMAScript regular expression
// ("v" flag, "vi" with ignoreCase). Components made only of fixed text and
// wildcards (nearly all real patterns) are compiled here to a small
// backtracking program with a visited set (the "bit-state" technique), which
// gives exactly the captures of a backtracking regex engine in time
// proportional to program size x input length, and allocates nothing once its
// thread-local buffers have grown. Components with a user-written regexp group
// are translated from ECMAScript syntax to PCRE2 syntax (rejecting what
// ECMAScript rejects) and run by PCRE2 in UTF mode with a match limit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::url::detail {

enum class PartType : std::uint8_t { kFixedText, kRegexp, kSegmentWildcard, kFullWildcard };
enum class PartModifier : std::uint8_t { kNone, kOptional, kZeroOrMore, kOneOrMore };

struct Part {
  PartType type = PartType::kFixedText;
  PartModifier modifier = PartModifier::kNone;
  std::string value;  // fixed text, or the regexp of a regexp part
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct ComponentOptions {
  char delimiter = 0;  // 0: none; '.' hostname; '/' pathname
  char prefix = 0;     // 0: none; '/' pathname
  bool ignore_case = false;
};

// Translate an ECMAScript regular expression (with the "v" flag) to PCRE2
// syntax with the same meaning (capture group numbering kept). Returns false
// on an ECMAScript syntax error.
bool translate_es_regexp(std::string_view es, std::string& out, std::string* error);

struct PcreCode;  // owns a pcre2_code

class ComponentMatcher {
 public:
  // `regexp` is the standard's generated regular expression string for the
  // component (used for components with regexp parts); `parts` its part list.
  static std::optional<ComponentMatcher> build(const std::vector<Part>& parts,
                                               const std::string& regexp,
                                               const ComponentOptions& options,
                                               std::string* error);

  // Whole-input match. When `groups` is not null it gets one entry per group
  // of the name list (nullopt when the group did not participate).
  bool match(std::string_view input, std::vector<std::optional<std::string_view>>* groups) const;

  std::size_t group_count() const noexcept { return group_count_; }

 private:
  // kAlways: "^(.*)$"; kLiteral: fixed text; kWrapped: head (wildcard) tail,
  // one full or segment wildcard between fixed text (most real patterns:
  // "/*", "*.example.com", "/api/:id"); kProgram: the backtracking program;
  // kPcre: PCRE2.
  enum class Kind : std::uint8_t { kAlways, kLiteral, kWrapped, kProgram, kPcre };
  struct Inst {
    enum Op : std::uint8_t { kLit, kSeg, kAny, kSplit, kJmp, kSave, kMark, kProgress, kMatch } op;
    std::uint32_t a = 0, b = 0;
  };
  bool run_program(std::string_view input, std::vector<std::optional<std::string_view>>* groups) const;
  bool run_pcre(std::string_view input, std::vector<std::optional<std::string_view>>* groups) const;

  Kind kind_ = Kind::kProgram;
  bool ignore_case_ = false;
  std::size_t group_count_ = 0;
  std::uint32_t registers_ = 0;  // kProgram: empty-iteration registers
  std::string literal_;          // kLiteral: the text; kProgram: literal pool
  std::string head_, tail_;      // kWrapped
  bool wrapped_segment_ = false; // kWrapped: segment wildcard (else full)
  char delimiter_ = 0;
  std::vector<Inst> program_;
  std::shared_ptr<const PcreCode> pcre_;
};

}  // namespace fw::url::detail
