// temp_dir.h - a new, empty directory of the test's own under the system's
// temporary folder (TMPDIR, or what Windows names).
#pragma once
#include <filesystem>
#include <random>
#include <string>

// The path of the new directory, or "" if none could be made. The caller
// removes it (std::filesystem::remove_all).
inline std::string NewTempDirectory(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return "";
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        const fs::path dir = base / (prefix + std::to_string(random() % 100000000u));
        if (fs::create_directory(dir, error)) return dir.string();
    }
    return "";
}
