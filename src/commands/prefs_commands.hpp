#pragma once
// desktop_get_prefs and desktop_set_prefs, on the UI thread.

#include "framework/core/app.hpp"
#include "src/prefs.hpp"

namespace velmor {

// The preferences in memory; the default when the lock was left by a failed holder.
Prefs desktop_get_prefs(fw::App& app);

// Stores `prefs` in memory (unless the lock was left by a failed holder), then writes prefs.json
// with the given value after the lock is released; write failures are dropped.
void desktop_set_prefs(fw::App& app, const Prefs& prefs);

}  // namespace velmor
