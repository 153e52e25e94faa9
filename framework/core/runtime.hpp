#pragma once
// The platform underneath an application: windows, the UI thread and its event loop. The real
// runtime drives GTK and WebKitGTK; the mock runtime keeps everything in memory for tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/notifications.hpp"
#include "framework/core/result.hpp"
#include "framework/core/tray.hpp"
#include "framework/core/window.hpp"
#include "framework/core/incoming_call.hpp"

namespace fw {

struct AppContext;

enum class PermissionKind { Microphone, Camera, Geolocation, Notifications, Other };
enum class PermissionResponse { Allow, Deny, Default };

// A local page as the runtime sends it: body, content type and headers.
struct AssetResponse {
  std::vector<uint8_t> body;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;
};

// What the application offers its runtime: the runtime reports here and asks here.
class RuntimeHost {
 public:
  virtual ~RuntimeHost() = default;
  // After the window's own handler ran; `event.close_request` tells whether it prevented.
  virtual void on_window_event(Window& window, const WindowEvent& event) = 0;
  virtual std::optional<AssetResponse> serve_asset(std::string_view path) = 0;
  virtual PermissionResponse on_permission_request(Window& window, PermissionKind kind) = 0;
  // A command call from a page, on the thread that received it. A host without commands
  // refuses every call.
  virtual void on_incoming_call(ipc::IncomingCall call) {
    call.resolver.reject("Command " + call.command + " not found");
  }
};

// Where the application's embedded pages are served: <scheme>://<host>/<path>.
struct LocalPageAddress {
  std::string scheme;
  std::string host;
};

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Called once, on the UI thread, before anything else.
  virtual Result<> init(const AppContext& context, RuntimeHost& host) = 0;
  virtual Result<std::shared_ptr<Window>> build_window(WindowBuildRequest request) = 0;
  // Runs `on_ready` on the UI thread once the loop runs, then processes events until exit().
  // Returns the exit code.
  virtual int run(std::function<void()> on_ready) = 0;
  virtual void exit(int code) = 0;
  // Runs `task` on the UI thread: now when already there, else queued.
  virtual void run_on_ui_thread(std::function<void()> task) = 0;
  virtual bool on_ui_thread() const = 0;
  virtual LocalPageAddress local_page_address() const { return {}; }
  // Shows a tray icon with its menu, on the UI thread; a runtime without a tray refuses.
  virtual Result<std::shared_ptr<TrayBackend>> build_tray(TrayRequest /*request*/) {
    return fail(ErrorCode::Unavailable, "this runtime has no system tray");
  }
  // The desktop's notification service; none when the runtime has no way to reach one.
  virtual std::shared_ptr<NotificationService> notification_service() { return nullptr; }
};

}  // namespace fw
