#pragma once
// Links of the velmor scheme open a page of the web application in the main window, under
// strict route rules; a second start of the program brings the window forward.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/url/form_urlencoded.hpp"
#include "framework/url/url.hpp"

namespace velmor {

// The listener of "deep-link://new-url": the payload is a JSON array of URL strings. As a
// plain call and as a call-once (an rvalue call), which then lets its application go.
class HandleDeepLinkUrls {
 public:
  explicit HandleDeepLinkUrls(fw::App& app) : app_(&app) {}
  void operator()(std::string_view payload) const&;
  void operator()(std::string_view payload) &&;

 private:
  fw::App* app_;
};

void handle_deep_link_urls(fw::App& app, std::string_view payload);

// Routes one link: navigates the main window to the link's route and shows the window.
void handle_deep_link(fw::App& app, const fw::url::Url& url);

// The route a link opens, none when the link is refused.
std::optional<std::string> deep_link_route(const fw::url::Url& url);

// The accepted pairs, in order, each as "key=value".
std::vector<std::string> deep_link_query_pairs(const fw::url::FormPairs& pairs);

// `code` or `error`, with a value of 1 to 128 bytes of ASCII letters, digits, "-" and "_".
bool is_allowed_query_pair(std::string_view key, std::string_view value);

// Every character is an ASCII letter, a digit, "-", "/" or "_" (the empty text passes).
bool is_valid_route(std::string_view route);

// The single-instance callback: shows the main window. The arguments were already handed to
// the deep-link component, which routed their link.
void on_second_instance(fw::App& app, const std::vector<std::string>& arguments,
                        const std::string& working_directory);

// Registers the listener with the deep-link component.
void listen_for_deep_links(fw::App& app);

}  // namespace velmor
