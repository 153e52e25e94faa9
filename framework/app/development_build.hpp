#pragma once

namespace fw {

// Whether the program was linked as a development build, whose pages may also be served by a
// local development server. Each executable links exactly one answer (fw_release_build or
// fw_development_build), chosen by its FW_DEVELOPMENT_BUILD target property, so a development
// program and the shipped one share every other object of the build.
bool development_build();

}  // namespace fw
