#include "framework/gtk/browser_args.hpp"

namespace fw::gtk {

namespace {

bool set_feature(WebKitSettings* settings, const char* identifier, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) != 0) continue;
    webkit_settings_set_feature_enabled(settings, feature, enabled);
    found = true;
  }
  webkit_feature_list_unref(features);
  return found;
}

bool apply(WebKitSettings* settings, const BrowserSwitch& option) {
  if (option.name == "autoplay-policy") {
    if (option.value == "no-user-gesture-required") {
      webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
      return true;
    }
    if (option.value == "user-gesture-required") {
      webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
      return true;
    }
    return false;
  }
  // A hidden page (window hidden or minimised) gets its timers throttled unless this is off.
  if (option.name == "disable-background-timer-throttling") {
    return set_feature(settings, "HiddenPageDOMTimerThrottling", false);
  }
  return false;
}

}  // namespace

std::vector<BrowserSwitch> parse_browser_switches(std::string_view args) {
  std::vector<BrowserSwitch> switches;
  size_t position = 0;
  while (position < args.size()) {
    size_t start = args.find_first_not_of(" \t\n", position);
    if (start == std::string_view::npos) break;
    size_t end = args.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) end = args.size();
    std::string_view token = args.substr(start, end - start);
    position = end;
    if (!token.starts_with("--") || token.size() == 2) continue;
    token.remove_prefix(2);
    size_t equals = token.find('=');
    if (equals == std::string_view::npos) {
      switches.push_back({std::string(token), {}});
    } else {
      switches.push_back(
          {std::string(token.substr(0, equals)), std::string(token.substr(equals + 1))});
    }
  }
  return switches;
}

std::vector<BrowserSwitch> apply_browser_switches(WebKitSettings* settings,
                                                  const std::vector<BrowserSwitch>& switches) {
  std::vector<BrowserSwitch> unmatched;
  for (const auto& option : switches) {
    if (!apply(settings, option)) unmatched.push_back(option);
  }
  return unmatched;
}

}  // namespace fw::gtk
