// Browser switches: parsing and what WebKitGTK makes of them.

#include "framework/gtk/browser_args.hpp"

#include <gtest/gtest.h>

namespace fw::gtk {
namespace {

// The parser splits on whitespace and keeps only tokens that start with "--" and carry a name, so
// "stray", "-x" and the bare "--" are dropped. The first "=" separates name from value, which
// leaves "a,b" whole, and a switch with no "=" gets an empty value.
TEST(BrowserSwitches, ParsesFlagsAndValuesSeparatedBySpaces) {
  auto switches = parse_browser_switches(
      "  --disable-features=a,b --disable-renderer-backgrounding  stray -x --autoplay-policy="
      "no-user-gesture-required --");
  EXPECT_EQ(switches, (std::vector<BrowserSwitch>{
                          {"disable-features", "a,b"},
                          {"disable-renderer-backgrounding", ""},
                          {"autoplay-policy", "no-user-gesture-required"},
                      }));
}

// Only the autoplay policy and the timer-throttling switch have a WebKit counterpart. The other
// three come back unmatched, in their input order.
TEST(BrowserSwitches, MapsWhatWebKitOffersAndReturnsTheRest) {
  WebKitSettings* settings = webkit_settings_new();
  // Starting from TRUE means the FALSE read afterwards can only come from the applied switch.
  webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
  auto unmatched = apply_browser_switches(
      settings, parse_browser_switches(
                    "--disable-features=msWebOOUI,CalculateNativeWinOcclusion "
                    "--disable-background-timer-throttling --disable-renderer-backgrounding "
                    "--disable-backgrounding-occluded-windows "
                    "--autoplay-policy=no-user-gesture-required"));
  EXPECT_FALSE(webkit_settings_get_media_playback_requires_user_gesture(settings));

  WebKitFeatureList* features = webkit_settings_get_all_features();
  // Starts true, so the check also fails if the feature is not in the list at all.
  bool timer_throttling = true;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") == 0) {
      timer_throttling = webkit_settings_get_feature_enabled(settings, feature);
    }
  }
  webkit_feature_list_unref(features);
  EXPECT_FALSE(timer_throttling);

  std::vector<std::string> names;
  for (const auto& option : unmatched) names.push_back(option.name);
  EXPECT_EQ(names, (std::vector<std::string>{"disable-features", "disable-renderer-backgrounding",
                                             "disable-backgrounding-occluded-windows"}));
  g_object_unref(settings);
}

}  // namespace
}  // namespace fw::gtk
