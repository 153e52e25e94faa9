#include "config/app_config.hpp"
#include "config/constants.hpp"

namespace velmor {

fw::WindowSettings main_window_settings() {
  fw::WindowSettings w;  // every other key keeps the framework's value
  w.label = std::string(MAIN_WINDOW_LABEL);
  // The setup hook builds this window itself, hidden.
  w.create = false;
  w.url = "index.html";
  w.title = std::string(PRODUCT_NAME);
  w.width = 1280;
  w.height = 800;
  w.min_width = 900;
  w.min_height = 600;
  // The pages draw their own title bar.
  w.decorations = false;
  w.background_color = fw::Color{9, 9, 11, 255};
  w.visible = true;
  return w;
}

}  // namespace velmor
