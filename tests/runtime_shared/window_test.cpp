// Window operations on real windows, the same for each runtime.

#include <gio/gio.h>

#include <cstdlib>
#include <thread>

#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {
namespace {

using Kind = WindowEvent::Kind;
using namespace std::chrono_literals;

class WindowTest : public RuntimeTest {};

TEST_F(WindowTest, HiddenBuildStaysHiddenUntilShown) {
  auto build_request = request("hidden");
  build_request.visible = false;
  auto window = build(std::move(build_request));
  ASSERT_TRUE(window);
  // This gives the runtime time to show the window if it would do so on its own. show and hide are
  // then checked at once, without pumping.
  pump_for(200ms);
  EXPECT_EQ(window->is_visible(), false);

  ASSERT_TRUE(window->show());
  EXPECT_EQ(window->is_visible(), true);
  ASSERT_TRUE(window->hide());
  EXPECT_EQ(window->is_visible(), false);
}

TEST_F(WindowTest, SizeAndPositionRoundTripInPhysicalPixels) {
  auto build_request = request("geometry");
  build_request.settings.decorations = false;
  auto window = build(std::move(build_request));
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return host().events.size() > 0; }));  // mapped and configured

  // From another thread, as commands do: the calls go through the UI thread.
  const PhysicalSize size{640, 480};
  const PhysicalPosition position{120, 90};
  // The worker's calls go through the UI thread, which is this test thread, so they are served
  // only while pump_until runs here. done tells the pump when both calls have returned.
  bool done = false;
  std::thread worker([&] {
    EXPECT_TRUE(window->set_size(size));
    EXPECT_TRUE(window->set_position(position));
    done = true;
  });
  ASSERT_TRUE(pump_until([&] { return done; }));
  worker.join();

  // The toolkit learns the new inner size from the window manager's configure event, a little
  // later.
  EXPECT_TRUE(pump_until([&] {
    return window->outer_size() == size && window->outer_position() == position &&
           window->inner_size() == size;
  }));
  EXPECT_EQ(window->outer_size(), size);
  EXPECT_EQ(window->outer_position(), position);
  EXPECT_EQ(window->inner_size(), size);

  auto scale = window->scale_factor();
  ASSERT_TRUE(scale);
  // The expected scale comes from GDK_SCALE, else QT_SCALE_FACTOR, else 1.0; for example,
  // GDK_SCALE=2 expects 2.0.
  const char* set_scale = g_getenv("GDK_SCALE");
  if (!set_scale) set_scale = g_getenv("QT_SCALE_FACTOR");
  EXPECT_EQ(*scale, set_scale ? std::atof(set_scale) : 1.0);
}

TEST_F(WindowTest, DecoratedWindowKeepsItsInnerSizeInsideTheFrame) {
  auto window = build(request("decorated"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return host().events.size() > 0; }));
  ASSERT_TRUE(window->set_size({500, 400}));
  ASSERT_TRUE(pump_until([&] { return window->inner_size() == PhysicalSize{500, 400}; }));
  // openbox adds a title bar; Qt learns its height from the window manager a little later.
  EXPECT_TRUE(pump_until([&] { return window->outer_size()->height > 400u; }));
  // set_size sets the inner size: 500x400 inside, with the frame making the outer height larger
  // than 400 and the outer width at least 500.
  auto outer = window->outer_size();
  ASSERT_TRUE(outer);
  EXPECT_GE(outer->width, 500u);
  EXPECT_GT(outer->height, 400u);
  EXPECT_EQ(window->is_decorated(), true);
}

TEST_F(WindowTest, MinimiseAndMaximiseGoThroughTheWindowManager) {
  auto window = build(request("states"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return host().events.size() > 0; }));

  // The window manager applies each state change, so each getter is polled until the change is
  // seen. From the maximized state, toggle_maximize is expected to restore the window.
  ASSERT_TRUE(window->maximize());
  EXPECT_TRUE(pump_until([&] { return window->is_maximized() == true; }));
  ASSERT_TRUE(window->toggle_maximize());
  EXPECT_TRUE(pump_until([&] { return window->is_maximized() == false; }));

  ASSERT_TRUE(window->minimize());
  EXPECT_TRUE(pump_until([&] { return window->is_minimized() == true; }));
  ASSERT_TRUE(window->unminimize());
  EXPECT_TRUE(pump_until([&] { return window->is_minimized() == false; }));
}

TEST_F(WindowTest, Fullscreen) {
  auto window = build(request("fullscreen"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return host().events.size() > 0; }));
  // Fullscreen is entered and left through the window manager in the same way.
  ASSERT_TRUE(window->set_fullscreen(true));
  EXPECT_TRUE(pump_until([&] { return window->is_fullscreen() == true; }));
  ASSERT_TRUE(window->set_fullscreen(false));
  EXPECT_TRUE(pump_until([&] { return window->is_fullscreen() == false; }));
}

TEST_F(WindowTest, PreventedCloseKeepsTheWindowAndAnAllowedOneDestroysIt) {
  auto window = build(request("closing"));
  ASSERT_TRUE(window);
  bool prevent = true;
  // The window's handler runs before the host and can refuse through close_request. prevent is
  // read at each event, so changing it affects the next close.
  window->on_window_event([&](const WindowEvent& event) {
    if (event.kind == Kind::CloseRequested && prevent) event.close_request->prevent_close();
  });
  auto host_saw = [&](Kind kind, bool prevented) {
    for (const auto& event : host().events) {
      if (event.kind == kind && event.prevented == prevented) return true;
    }
    return false;
  };

  // The checks right after close, without pumping, require the request to be handled within the
  // call.
  ASSERT_TRUE(window->close());
  EXPECT_TRUE(host_saw(Kind::CloseRequested, true));
  EXPECT_FALSE(host_saw(Kind::Destroyed, false));
  EXPECT_EQ(window->is_visible(), true);

  prevent = false;
  ASSERT_TRUE(window->close());
  EXPECT_TRUE(host_saw(Kind::CloseRequested, false));
  EXPECT_TRUE(host_saw(Kind::Destroyed, false));
  EXPECT_FALSE(window->is_visible());
  // Once destroyed, the window cannot be shown again, so show fails.
  EXPECT_FALSE(window->show());
}

// The window manager's close button takes the path of close().
TEST_F(WindowTest, CloseButtonTakesTheSamePath) {
  auto build_request = request("close-button");
  build_request.settings.title = "close button test";
  auto window = build(std::move(build_request));
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return host().events.size() > 0; }));
  bool prevent = true;
  window->on_window_event([&](const WindowEvent& event) {
    if (event.kind == Kind::CloseRequested && prevent) event.close_request->prevent_close();
  });

  // As with close, the checks that follow without pumping require the event to be handled by the
  // time the call returns.
  ASSERT_TRUE(press_close_button("close button test"));
  EXPECT_EQ(window->is_visible(), true);
  ASSERT_FALSE(host().events.empty());
  EXPECT_EQ(host().events.back().kind, Kind::CloseRequested);
  EXPECT_TRUE(host().events.back().prevented);

  prevent = false;
  ASSERT_TRUE(press_close_button("close button test"));
  EXPECT_EQ(host().events.back().kind, Kind::Destroyed);
  EXPECT_FALSE(window->is_visible());
}

// A drag region's move: with a button held on the window, the window manager moves the window
// with the pointer until the button is let go. The pointer is the X server's, driven by xdotool.
TEST_F(WindowTest, DraggingMovesTheWindowWithThePointer) {
  // The test is skipped where the suite's runtime names a reason why the move does not follow the
  // pointer.
  if (kDragMoveKnownBroken) GTEST_SKIP() << kDragMoveKnownBroken;
  auto build_request = request("drag");
  build_request.settings.decorations = false;
  auto window = build(std::move(build_request));
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return host().events.size() > 0; }));
  ASSERT_TRUE(window->set_position({300, 200}));
  ASSERT_TRUE(pump_until([&] { return window->outer_position() == PhysicalPosition{300, 200}; }));
  // start_dragging needs a button held on the window, so with none held it fails.
  EXPECT_FALSE(window->start_dragging());  // no button is held

  // The window spans 300..700 by 200..500 at its 400x300 size, so a press at 400,300 lands inside
  // it.
  ASSERT_EQ(std::system("xdotool mousemove 400 300 mousedown 1"), 0);
  // Refused until the press has reached the window.
  EXPECT_TRUE(pump_until([&] { return window->start_dragging().has_value(); }));
  // Pointer motion until the window follows: the window manager takes the pointer only once it
  // has read the request to move.
  int step = 0;
  // Alternating between two nearby points keeps motion events coming. The target 460,340 is 60,40
  // away from the press, so the window should land at 300+60, 200+40, which is 360,240.
  EXPECT_TRUE(pump_until([&] {
    EXPECT_EQ(std::system(step++ % 2 ? "xdotool mousemove 460 340" : "xdotool mousemove 459 339"),
              0);
    return window->outer_position() == PhysicalPosition{360, 240};
  })) << window->outer_position()->x
      << "," << window->outer_position()->y;
  // Releasing the button ends the move.
  ASSERT_EQ(std::system("xdotool mouseup 1"), 0);
}

TEST_F(WindowTest, HandlerRunsBeforeTheHost) {
  auto window = build(request("order"));
  ASSERT_TRUE(window);
  // The value 99 only shows that the handler never ran.
  size_t host_events_at_handler = 99;
  window->on_window_event([&](const WindowEvent& event) {
    if (event.kind == Kind::Destroyed) host_events_at_handler = host().events.size();
  });
  // CloseRequested adds one event to this count, so a handler that sees before + 1 at Destroyed
  // ran before the host recorded Destroyed.
  size_t before = host().events.size();
  ASSERT_TRUE(window->close());
  // CloseRequested reached the host; Destroyed reached the handler before the host.
  EXPECT_EQ(host_events_at_handler, before + 1);
  EXPECT_EQ(host().events.back().kind, Kind::Destroyed);
}

TEST_F(WindowTest, MonitorsAreInPhysicalPixels) {
  auto window = build(request("monitors"));
  ASSERT_TRUE(window);
  auto current = window->current_monitor();
  auto primary = window->primary_monitor();
  auto all = window->available_monitors();
  ASSERT_TRUE(current && *current);
  ASSERT_TRUE(primary && *primary);
  ASSERT_TRUE(all);
  // Xvfb's screen is 1920x1080 device pixels whatever GDK_SCALE says.
  EXPECT_EQ((*current)->size, (PhysicalSize{1920, 1080}));
  EXPECT_EQ((*current)->position, (PhysicalPosition{0, 0}));
  // With the single Xvfb screen, primary, current and the list's only entry must all be the same
  // monitor.
  EXPECT_EQ(**primary, **current);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front(), **current);
}

TEST_F(WindowTest, BadgeCountIsAnnouncedOnTheSessionBus) {
  auto window = build(request("badge"));
  ASSERT_TRUE(window);
  // The subscription matches the LauncherEntry Update signal from any sender and records each
  // signal's parameters as printed GVariant text.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  std::vector<std::string> updates;
  guint subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) {
        // The callback runs on the default main context of the subscribing thread, so updates
        // fills only while pump_until runs.
        char* text = g_variant_print(parameters, FALSE);
        static_cast<std::vector<std::string>*>(data)->push_back(text);
        g_free(text);
      },
      &updates, nullptr);

  ASSERT_TRUE(window->set_badge_count(5));
  // Clearing the badge is announced as count 0 with count-visible false. The application URI is
  // the identifier followed by .desktop.
  ASSERT_TRUE(window->set_badge_count(std::nullopt));
  EXPECT_TRUE(pump_until([&] { return updates.size() == 2; }, 5s));
  // Unsubscribing before the unref leaves no callback pointing at the local updates vector.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_object_unref(bus);

  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0],
            "('application://org.example.fwtest.desktop', {'count': <int64 5>, "
            "'count-visible': <true>})");
  EXPECT_EQ(updates[1],
            "('application://org.example.fwtest.desktop', {'count': <int64 0>, "
            "'count-visible': <false>})");
}

TEST_F(WindowTest, IconMustMatchItsSize) {
  auto window = build(request("icon"));
  ASSERT_TRUE(window);
  // A 16x16 RGBA image needs 16*16*4 = 1024 bytes. At height 17 it needs 1088, so the same buffer
  // is 64 bytes short and set_icon refuses it.
  RgbaImage icon{std::vector<uint8_t>(16 * 16 * 4, 200), 16, 16};
  EXPECT_TRUE(window->set_icon(icon));
  icon.height = 17;
  EXPECT_FALSE(window->set_icon(icon));
}

}  // namespace
}  // namespace fw::runtime_testing
