/*
 * Decides whether a page may call a command. Denied entries under the command's key are tried
 * first, and any match refuses. Then every allowed entry that matches the caller's labels and
 * origin is collected in table order, and an empty result refuses. authorize_command adds the two
 * bypasses and the refusal text, and a per-call cache keeps the same remote URL pattern from being
 * tested twice.
 */
#include "framework/acl/access_check.hpp"

#include <algorithm>
#include <array>

#include "framework/acl/command_route.hpp"

namespace fw::acl {
namespace {

// Keys granted twice hold the same URL patterns twice; within one call an equal pattern
// gives the equal answer, so each distinct pattern is tested once.
class PatternAnswers {
 public:
  // This is a linear lookup keyed on the pattern's source text. Only four answers are kept; after
  // that, a new pattern is tested every time without being stored, so the answers stay correct,
  // only slower.
  bool test(const RemoteContext& context, const url::Url& page) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (answers_[i].source == context.source) return answers_[i].matched;
    }
    const bool matched = context.pattern.test(page);
    if (count_ < answers_.size()) answers_[count_++] = {context.source, matched};
    return matched;
  }

 private:
  struct Answer {
    std::string_view source;
    bool matched;
  };
  std::array<Answer, 4> answers_{};
  std::size_t count_ = 0;
};

// A local grant admits only local callers, and a remote grant admits only remote callers whose URL
// parsed. So no single grant serves both kinds of caller.
bool context_matches(const GrantContext& context, const Caller& caller, PatternAnswers& answers) {
  if (std::holds_alternative<LocalContext>(context)) {
    return std::holds_alternative<LocalCaller>(caller);
  }
  const auto* remote = std::get_if<RemoteCaller>(&caller);
  return remote && remote->url && answers.test(std::get<RemoteContext>(context), *remote->url);
}

bool any_matches(const std::vector<url::Glob>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns,
                             [label](const url::Glob& glob) { return glob.matches(label); });
}

bool grant_matches(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const Caller& caller, PatternAnswers& answers) {
  // Labels first: they are cheap, a URL pattern test is not.
  return (any_matches(grant.webview_patterns, webview_label) ||
          any_matches(grant.window_patterns, window_label)) &&
         context_matches(grant.context, caller, answers);
}

}  // namespace

AccessDecision resolve_command_access(const PermissionTable& table, std::string_view command,
                                      std::string_view window_label, std::string_view webview_label,
                                      const Caller& caller) {
  // One cache serves both passes, so a pattern already tested while checking denials is not tested
  // again for the allowed entries.
  PatternAnswers answers;
  if (auto denied = table.denied_commands().find(command);
      denied != table.denied_commands().end()) {
    for (const auto& grant : denied->second) {
      if (grant_matches(grant, window_label, webview_label, caller, answers)) {
        return std::unexpected(Refusal::kDenied);
      }
    }
  }
  auto allowed = table.allowed_commands().find(command);
  // kNotInTable and kNoMatch are told apart here, but authorize_command turns both into the same
  // message.
  if (allowed == table.allowed_commands().end()) return std::unexpected(Refusal::kNotInTable);
  MatchedGrants matched;
  for (const auto& grant : allowed->second) {
    if (grant_matches(grant, window_label, webview_label, caller, answers))
      matched.push_back(&grant);
  }
  // A key whose entries all fail to match refuses exactly as an absent key does; there is no
  // fallback to other keys.
  if (matched.empty()) return std::unexpected(Refusal::kNoMatch);
  return matched;
}

Result<MatchedGrants> authorize_command(const PermissionTable& table, std::string_view command,
                                        std::string_view window_label,
                                        std::string_view webview_label, const Caller& caller) {
  if (command == kChannelDataCommand) return MatchedGrants{};
  if (!table.has_own_manifest() && std::holds_alternative<OwnCommand>(route_command(command))) {
    return MatchedGrants{};
  }
  auto decision = resolve_command_access(table, command, window_label, webview_label, caller);
  if (!decision) return fail(not_allowed_message(command));
  return std::move(*decision);
}

}  // namespace fw::acl
