/*
 * Helpers for golden-file tests: reading a whole file, listing a directory, masking lines by
 * prefix, and comparing an output with a stored file under the source tree's tests folder.
 * compare_with_golden compares the text exactly as given, so any masking with
 * mask_lines(date_line_prefixes()) must happen before it is called. When QUELP_UPDATE_GOLDEN is
 * exactly "1", it writes the output over the stored file and still returns a non-empty message.
 */
#include "support/golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

std::string read_text_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form ends the loop on an unreadable directory instead of throwing; an error
    // partway through keeps the names found so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Sorted because directory order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

std::string mask_lines(const std::string &text, const std::vector<std::string> &prefixes)
{
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        for (const std::string &prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0) {
                line = "<masked>";
                break;
            }
        // getline drops the newline, so every kept line gets one back; text without a final
        // newline gains one, and empty text stays empty.
        out += line + "\n";
    }
    return out;
}

const std::vector<std::string> &date_line_prefixes()
{
    static const std::vector<std::string> days = {"Mon ", "Tue ", "Wed ", "Thu ", "Fri ", "Sat ", "Sun "};
    return days;
}

std::string compare_with_golden(const std::string &actual, const std::string &golden_path)
{
    std::string path = std::string(QUELP_SOURCE_DIR) + "/tests/" + golden_path;
    const char *update = std::getenv("QUELP_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return "golden file " + path + " rewritten; run again without QUELP_UPDATE_GOLDEN";
    }
    std::string expected = read_text_file(path);
    if (expected == actual)
        return "";
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    size_t line = 1;
    for (size_t i = 0; i < at; ++i)
        line += expected[i] == '\n';
    auto around = [at](const std::string &s) { return s.substr(at, 80); };
    return "differs from " + path + " at line " + std::to_string(line) + ": expected \"" + around(expected) +
           "\" got \"" + around(actual) + "\"";
}
