/*
 * Reads a page of docs/ from the source tree and maps each file the page shows whole to that
 * file's text.
 */
#include "support/doc_files.h"

#include <regex>

#include "support/golden.h"

std::string doc_text(const std::string &name)
{
    return read_text_file(std::string(QUELP_SOURCE_DIR) + "/docs/" + name);
}

std::map<std::string, std::string> files_shown(const std::string &text)
{
    std::map<std::string, std::string> files;
    // The lazy body ends at the first closing fence after the opening one.
    const std::regex shown("\\n\\*\\*`([^`]+)`\\*\\*\\n\\n```[a-z]*\\n([\\s\\S]*?)```");
    for (std::sregex_iterator m(text.begin(), text.end(), shown), end; m != end; ++m)
        files[(*m)[1]] = (*m)[2];
    return files;
}
