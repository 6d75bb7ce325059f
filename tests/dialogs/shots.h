// Where window tests save their screenshots for review:
// build/screenshots/<name>.png (the folder is made on first use).
#pragma once

#include <filesystem>
#include <string>

inline std::string shotPath(const std::string &name)
{
    const std::string dir = std::string(QUELP_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    return dir + "/" + name + ".png";
}
