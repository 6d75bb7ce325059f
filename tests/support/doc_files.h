// The files a page of docs/ shows whole: a line "**`name`**", a blank
// line, then a fenced block holding the file's text.
#pragma once

#include <map>
#include <string>

// The text of docs/<name> in the source tree; empty when it cannot be read.
std::string doc_text(const std::string &name);

// Each file the text shows, by name.
std::map<std::string, std::string> files_shown(const std::string &text);
