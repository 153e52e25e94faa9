#pragma once
// Whole-file reads and writes that never throw and never leave half a file behind.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw {

// The file's bytes; none when it is missing, unreadable or not a regular file.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Creates the parent directories, writes a temporary file beside `path`, flushes it to disk and
// renames it over `path`: readers see the old content or the new one, never a mix.
Result<> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace fw
