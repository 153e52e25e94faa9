#pragma once
// The check every command call from a page passes before anything runs.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl/caller.hpp"
#include "framework/acl/permission_table.hpp"
#include "framework/core/result.hpp"

namespace fw::acl {

// The framework's own command for fetching data a command streamed through a channel; its
// page script sends it, and it is never refused.
inline constexpr std::string_view kChannelDataCommand = "plugin:__shell|fetch_channel_data";

enum class Refusal : std::uint8_t {
  kDenied,      // a denied entry matched
  kNotInTable,  // no allowed entry under this command key
  kNoMatch,     // entries exist, none for this caller, window and webview
};

// The entries that matched, in table order. They point into the table, which outlives
// every call and is never written, so they stay valid for the whole command.
using MatchedGrants = std::vector<const CommandGrant*>;
using AccessDecision = std::expected<MatchedGrants, Refusal>;

// `command` is the whole string the page sent; compared byte for byte with the keys.
AccessDecision resolve_command_access(const PermissionTable& table, std::string_view command,
                                      std::string_view window_label, std::string_view webview_label,
                                      const Caller& caller);

// The enforcement around the check: the channel-data command passes unchecked, and so do
// the application's own commands when it declares none; a refusal is answered with
// "Command <command> not allowed by ACL".
Result<MatchedGrants> authorize_command(const PermissionTable& table, std::string_view command,
                                        std::string_view window_label,
                                        std::string_view webview_label, const Caller& caller);

}  // namespace fw::acl
