#pragma once
// Puts together everything compiled into the program for the framework to run it.

#include <memory>

#include "framework/core/context.hpp"
#include "framework/core/result.hpp"

namespace velmor {

// The page embedded into the program, behind the framework's asset interface.
std::unique_ptr<fw::AssetProvider> embedded_assets();

// Built once, on the context thread. An error here is fatal to the start.
fw::Result<fw::AppContext> build_app_context(std::unique_ptr<fw::AssetProvider> assets);

// The program's icon as RGBA pixels, or none (a warning is logged).
std::optional<fw::RgbaImage> load_default_window_icon();

}  // namespace velmor
