"""Peers the tray test runs on its private session bus, each a process of its own:

  watcher <log>                a StatusNotifierWatcher that registers items and logs, as JSON
                               lines, every registration and every signal a tray host would
                               repaint on (the item's, its menu's and the launcher badge's)
  notifications <log>          a notification service that records Notify calls
  notifications-silent <log>   one that takes Notify calls and never answers them
"""

import json
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>"""

NOTIFICATIONS_XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""


def main():
    mode, log_path = sys.argv[1], sys.argv[2]
    log = open(log_path, "a", buffering=1)

    def record(entry):
        log.write(json.dumps(entry) + "\n")

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    items = []
    held = []  # unanswered calls of the silent service
    next_id = [0]

    def watcher_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            items.append(service)
            record({"event": "registered", "service": service, "sender": sender})
        invocation.return_value(None)

    def watcher_property(connection, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    def notifications_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            if mode == "notifications-silent":
                held.append(invocation)
                record({"event": "notify-held"})
                return
            app_name, _, icon, summary, body, actions, hints, timeout = parameters.unpack()
            next_id[0] += 1
            record({"event": "notify", "id": next_id[0], "app_name": app_name, "summary": summary,
                    "body": body, "hints": sorted(hints.keys()),
                    "image": list(hints["image-data"][:2]) if "image-data" in hints else None})
            invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
        elif method == "CloseNotification":
            (closed,) = parameters.unpack()
            record({"event": "close", "id": closed})
            invocation.return_value(None)
            connection.emit_signal(None, path, interface, "NotificationClosed",
                                   GLib.Variant("(uu)", (closed, 3)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("peer", "test", "1", "1.2")))

    def signal(connection, sender, path, interface, name, parameters):
        entry = {"event": "signal", "interface": interface, "name": name, "sender": sender}
        if name == "Update":
            props = parameters.unpack()[1]
            entry["count"] = props.get("count")
            entry["visible"] = props.get("count-visible")
        record(entry)

    if mode == "watcher":
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        bus.register_object("/StatusNotifierWatcher", node.interfaces[0], watcher_call,
                            watcher_property, None)
        name = "org.kde.StatusNotifierWatcher"
        for interface in ("org.kde.StatusNotifierItem", "com.canonical.dbusmenu",
                          "com.canonical.Unity.LauncherEntry"):
            bus.signal_subscribe(None, interface, None, None, None, Gio.DBusSignalFlags.NONE, signal)
    else:
        node = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML)
        bus.register_object("/org/freedesktop/Notifications", node.interfaces[0],
                            notifications_call, None, None)
        name = "org.freedesktop.Notifications"

    def acquired(*_):
        record({"event": "ready"})

    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired,
                                   lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
