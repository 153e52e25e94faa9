/* Detectable auto-repeat for one X connection: while a key is held the server sends presses and
 * one release at the end, instead of a release and a press for each repeat. In C because the
 * XKB header names a field `explicit`, which C++ reserves. Returns whether the server agreed. */
#include <stdlib.h>
#include <xcb/xcb.h>
#include <xcb/xkb.h>

int fw_xcb_detectable_auto_repeat(xcb_connection_t* connection) {
  xcb_xkb_use_extension_reply_t* xkb =
      xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), NULL);
  const int supported = xkb && xkb->supported;
  free(xkb);
  if (!supported) return 0;
  xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
      connection,
      xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
      NULL);
  const int detectable =
      flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT) != 0;
  free(flags);
  return detectable;
}
