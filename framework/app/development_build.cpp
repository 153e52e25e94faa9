/*
 * The development answer to development_build(): it returns true unconditionally.
 */
#include "framework/app/development_build.hpp"

namespace fw {

bool development_build() { return true; }

}  // namespace fw
