/*
 * Shows desktop notifications through a NotificationService and answers the page's notification
 * commands. The notify, show and batch commands go through show_one. Each shown notification is
 * recorded in shown_ under the id the page knows, next to the service's own id, so get_active can
 * list entries and remove_active or cancel can close them. The service's on_closed callback,
 * installed by initialize, drops entries the desktop closed; mutex_ guards shown_ against that
 * callback and the task threads. Commands for channels, pending notifications and action listeners
 * answer with empty lists, no-ops or refusals.
 */
#include "framework/components/notification.hpp"

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/ipc/page_scripts.hpp"

namespace fw {

namespace {

using nlohmann::json;

constexpr std::string_view NO_CHANNELS = "notification channels do not exist on this desktop";
constexpr std::string_view NO_ACTIONS =
    "notification actions are not offered on this desktop, so nothing would ever be delivered";

// Only whether a service is usable is reported: true gives "granted", false gives "denied".
std::string permission_state(bool available) { return available ? "granted" : "denied"; }

struct PageNotification {
  std::optional<int64_t> id;
  std::string title;
  std::string body;
};

// A page's notification options: a title (required), a body and an id it chooses.
std::expected<PageNotification, std::string> read_options(const json& options) {
  // Example: {"title":"Hi"} gives an empty body and no id, while {"title":"Hi","id":"7"} is
  // refused because the id is a string.
  if (!options.is_object()) return std::unexpected("notification options must be an object");
  PageNotification read;
  auto title = options.find("title");
  if (title == options.end() || !title->is_string()) {
    return std::unexpected("a notification needs a title string");
  }
  read.title = title->get<std::string>();
  // A missing or null body reads as an empty one.
  if (auto body = options.find("body"); body != options.end() && !body->is_null()) {
    if (!body->is_string()) return std::unexpected("a notification body must be a string");
    read.body = body->get<std::string>();
  }
  if (auto id = options.find("id"); id != options.end() && !id->is_null()) {
    if (!id->is_number_integer()) return std::unexpected("a notification id must be an integer");
    read.id = id->get<int64_t>();
  }
  return read;
}

// Ids as the page sends them: numbers, or objects with an "id" number.
std::expected<std::vector<int64_t>, std::string> read_ids(const json& list) {
  if (!list.is_array()) return std::unexpected("notifications must be a list");
  std::vector<int64_t> ids;
  for (const auto& entry : list) {
    // Example: [3, {"id": 5}] gives 3 and 5. An object without "id" is checked as if it were the
    // id and so is refused. One bad entry fails the whole list, so nothing is closed.
    const json& id = entry.is_object() && entry.contains("id") ? entry.at("id") : entry;
    if (!id.is_number_integer()) return std::unexpected("a notification id must be an integer");
    ids.push_back(id.get<int64_t>());
  }
  return ids;
}

}  // namespace

NotificationComponent::NotificationComponent(std::shared_ptr<NotificationService> service)
    : service_(std::move(service)) {}

Result<> NotificationComponent::initialize(App& app) {
  // A service passed to the constructor takes precedence over the runtime's.
  if (!service_) service_ = app.runtime().notification_service();
  // Without any service the component still initialises; service() then reports why there is none.
  if (!service_) return {};
  // Once the service closed one, it is no longer active.
  service_->on_closed([this](uint32_t service_id) {
    std::lock_guard lock(mutex_);
    // Entries are matched by the service's id, because the page id they are stored under can
    // differ from it.
    std::erase_if(shown_, [&](const auto& entry) { return entry.second.service_id == service_id; });
  });
  return {};
}

Result<NotificationService*> NotificationComponent::service() const {
  if (!service_) return fail(ErrorCode::Unavailable, "no notification service in this runtime");
  return service_.get();
}

Result<uint32_t> NotificationComponent::show_now(App& app, std::string title, std::string body) {
  FW_TRY_ASSIGN(service, this->service());
  NotificationRequest request{app.config().product_name, app.config().identifier, std::move(title),
                              std::move(body), app.context().default_window_icon};
  return service->show(request);
}

void NotificationComponent::show(App& app, std::string title, std::string body,
                                 std::function<void(Result<uint32_t>)> done) {
  // The task keeps `this` and a reference to `app`, and runs show_now on the asynchronous runtime
  // rather than the calling thread.
  app.async().spawn([this, &app, title = std::move(title), body = std::move(body),
                     done = std::move(done)]() mutable {
    auto shown = show_now(app, title, body);
    if (shown) {
      std::lock_guard lock(mutex_);
      // With no page id here, the entry is stored under the service's id; an entry with that key
      // is replaced.
      shown_.insert_or_assign(*shown, Shown{title, body, *shown});
    }
    if (done) done(std::move(shown));
  });
}

nlohmann::json NotificationComponent::active() const {
  std::lock_guard lock(mutex_);
  // Entries come out in ascending page id, the order std::map keeps.
  json list = json::array();
  for (const auto& [id, shown] : shown_) {
    list.push_back({{"id", id}, {"title", shown.title}, {"body", shown.body}});
  }
  return list;
}

ipc::CommandReply NotificationComponent::close(const std::vector<int64_t>& ids) {
  for (int64_t id : ids) {
    std::optional<uint32_t> service_id;
    {
      std::lock_guard lock(mutex_);
      // The lock covers only the lookup, so the service call below runs without holding mutex_,
      // which the on_closed callback also takes.
      if (auto found = shown_.find(id); found != shown_.end())
        service_id = found->second.service_id;
    }
    // Ids are handled in order and the first failure returns at once; notifications closed before
    // it stay closed and are gone from shown_.
    if (!service_id) return std::unexpected("no active notification with id " + std::to_string(id));
    auto service = this->service();
    if (!service) return std::unexpected(service.error().message);
    // A failed close leaves the entry in shown_, so it is still listed and can be closed again.
    if (auto closed = (*service)->close(*service_id); !closed) {
      return std::unexpected(closed.error().message);
    }
    std::lock_guard lock(mutex_);
    shown_.erase(id);
  }
  return json(nullptr);
}

std::vector<ipc::Command> NotificationComponent::commands() {
  using ipc::command;
  using ipc::CommandReply;
  using ipc::Runs;
  // Every command that asks the service runs as a task: the service may take its time.
  auto show_one = [this](App& app, const json& options) -> std::expected<int64_t, std::string> {
    auto read = read_options(options);
    if (!read) return std::unexpected(read.error());
    auto shown = show_now(app, read->title, read->body);
    if (!shown) return std::unexpected(shown.error().message);
    // The page's own id is used when given, otherwise the service's. Example: options with id 7
    // shown as service id 42 are stored and answered as 7. Reusing a page id replaces the earlier
    // entry.
    const int64_t id = read->id.value_or(*shown);
    std::lock_guard lock(mutex_);
    shown_.insert_or_assign(id, Shown{read->title, read->body, *shown});
    return id;
  };
  // True only when a service exists and reports itself available; a missing service counts as
  // false, not as an error.
  auto available = [this] {
    auto service = this->service();
    return service && (*service)->available();
  };
  return {
      command("is_permission_granted", Runs::Task, [available](App&) { return available(); }),
      command("request_permission", Runs::Task,
              [available](App&) { return permission_state(available()); }),
      command("permission_state", Runs::Task,
              [available](App&) { return permission_state(available()); }),
      command("check_permissions", Runs::Task,
              [available](App&) { return permission_state(available()); }),
      command("notify", Runs::Task, {"options"},
              [show_one](App& app, json options) -> CommandReply {
                // Takes the same path as show, but the page gets null instead of the id.
                auto shown = show_one(app, options);
                if (!shown) return std::unexpected(shown.error());
                return json(nullptr);
              }),
      command("show", Runs::Task, {"options"},
              [show_one](App& app, json options) -> CommandReply {
                auto shown = show_one(app, options);
                if (!shown) return std::unexpected(shown.error());
                return json(*shown);
              }),
      // Shown in order; the first that fails stops the batch and says how many were shown.
      command("batch", Runs::Task, {"notifications"},
              [show_one](App& app, json list) -> CommandReply {
                // A value that is not a list is refused before anything is shown.
                if (!list.is_array()) return std::unexpected("notifications must be a list");
                size_t count = 0;
                for (const auto& options : list) {
                  auto shown = show_one(app, options);
                  if (!shown) {
                    // Example: in a list of three where the second has no title, the first is
                    // shown and the call fails with "(1 shown before)"; the first stays shown and
                    // recorded.
                    return std::unexpected(shown.error() + " (" + std::to_string(count) +
                                           " shown before)");
                  }
                  ++count;
                }
                return json(nullptr);
              }),
      command("get_active", Runs::Task, [this](App&) { return active(); }),
      command("remove_active", Runs::Task, {"notifications"},
              [this](App&, json list) -> CommandReply {
                // remove_active and cancel share read_ids and close, so both accept bare ids and
                // objects with an "id".
                auto ids = read_ids(list);
                if (!ids) return std::unexpected(ids.error());
                return close(*ids);
              }),
      command("cancel", Runs::Task, {"notifications"},
              [this](App&, json list) -> CommandReply {
                auto ids = read_ids(list);
                if (!ids) return std::unexpected(ids.error());
                return close(*ids);
              }),
      // Nothing is ever scheduled, no channel and no listener ever exists: the lists are empty,
      // removing is a no-op, and creating is refused rather than pretended.
      command("get_pending", Runs::UiThread, [](App&) { return json::array(); }),
      command("list_channels", Runs::UiThread, [](App&) { return json::array(); }),
      command("delete_channel", Runs::UiThread, [](App&) {}),
      command("remove_listener", Runs::UiThread, [](App&) {}),
      command("create_channel", Runs::UiThread,
              [](App&) -> CommandReply { return std::unexpected(std::string(NO_CHANNELS)); }),
      command("register_action_types", Runs::UiThread,
              [](App&) -> CommandReply { return std::unexpected(std::string(NO_ACTIONS)); }),
      command("register_listener", Runs::UiThread,
              [](App&) -> CommandReply { return std::unexpected(std::string(NO_ACTIONS)); }),
  };
}

// Looked up by name(), which is "notification"; the manifest below is found the same way.
std::optional<std::string> NotificationComponent::page_script() const {
  return ipc::component_page_script(name());
}

const acl::ManifestData* NotificationComponent::manifest() const {
  return acl::find_framework_manifest(name());
}

}  // namespace fw
