/*
 * Maps browser switches onto a WebKitSettings object. apply recognises each switch by name and
 * value, and apply_browser_switches collects every switch that apply rejects.
 */
#include "framework/gtk/browser_args.hpp"

namespace fw::gtk {

namespace {

// Looks the feature up by identifier in WebKit's feature list. It returns false when WebKit has no
// feature of that name, so the switch is reported as unmatched.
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
    // An unknown value, such as autoplay-policy=foo, counts as unmatched.
    return false;
  }
  // A hidden page (window hidden or minimised) gets its timers throttled unless this is off.
  if (option.name == "disable-background-timer-throttling") {
    return set_feature(settings, "HiddenPageDOMTimerThrottling", false);
  }
  return false;
}

}  // namespace

std::vector<BrowserSwitch> apply_browser_switches(WebKitSettings* settings,
                                                  const std::vector<BrowserSwitch>& switches) {
  // Unmatched switches keep their input order; a switch given twice is applied twice, and the
  // later value wins.
  std::vector<BrowserSwitch> unmatched;
  for (const auto& option : switches) {
    if (!apply(settings, option)) unmatched.push_back(option);
  }
  return unmatched;
}

}  // namespace fw::gtk
