/* Whether the WebKitGTK found can make peer connections: its feature list has the WebRTC peer
   connection feature only when the library was built with WebRTC. Prints "webrtc" then. */
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

int main(void) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  int found = 0;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    const char* name = webkit_feature_get_identifier(webkit_feature_list_get(features, i));
    found = strcmp(name, "PeerConnection") == 0 || strcmp(name, "PeerConnectionEnabled") == 0;
  }
  webkit_feature_list_unref(features);
  if (found) puts("webrtc");
  return 0;
}
