// Fuzz target for the command line: the bytes split at zero bytes into
// argument words must be read without a crash or a sanitizer report, a
// value word must come back whole (its leading "~" expanded), a word
// refused must be one given, and the -o name is checked against the run's
// other files. The canonical name
// the check compares is absolute, and the same for other spellings of one
// relative name. The files the run reads are looked up as the program does,
// the program deep in its folders, a name beside it then too long for the
// system: what is found, and where it was looked, is said whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/file_lookup.h"
#include "modes/run_files.h"
#include "modes/command_line.h"

namespace {

// A program's own file in a folder some 3000 characters deep (not there).
std::string deep_program_file()
{
    std::string file = "/nonexistent.fuzz";
    for (int i = 0; i < 15; ++i)
        file += "/" + std::string(200, 'p');
    return file + "/quelp1";
}

// Looks `name` up as the program would, and checks what is said of it.
void look_up_as_the_program(const std::string &name)
{
    const input_lookup found = look_up_input(name);
    if (found.path.empty() && found.error == 0) std::abort();
    const std::string folders = lookup_folders(name, found.beside_program);
    if (folders.empty() || folders[0] != '{') std::abort();
    if (found.beside_program && folders.find("} and {/nonexistent.fuzz/") == std::string::npos) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back().push_back(static_cast<char>(data[i]));
    }
    if (size == 0) words.clear();
    program_args args;
    char unknown = 0;
    std::string stray;
    int result = read_quelp_words(words, &args, &unknown, &stray);
    if (result == ARGS_STRAY_WORD) {
        // The word refused is one of the words given, and no option word.
        bool given = false;
        for (const std::string &w : words)
            given = given || w == stray;
        if (!given || (stray.size() > 1 && stray[0] == '-')) std::abort();
    }
    if (result == ARGS_OK) {
        set_own_file_source(deep_program_file);
        locate_image("");
        for (const opt_string *o : {&args.river_file, &args.data_file, &args.control_file})
            if (o->set) look_up_as_the_program(o->value);
        set_own_file_source(nullptr);
        locate_image("");
        // Every value is one of the words given, or the rest of one, with
        // a leading "~" or "~user" expanded as every file name option does.
        for (const opt_string *o : {&args.data_file, &args.output_file, &args.control_file}) {
            if (!o->set || o->defaulted || o->value.empty()) continue;
            bool found = false;
            for (const std::string &w : words)
                for (size_t at = 0; at < w.size() && !found; ++at)
                    found = w[at] == '~' ? tilde(w.substr(at)) == o->value
                                         : w.size() - at == o->value.size() && w.compare(at, std::string::npos, o->value) == 0;
            if (!found) std::abort();
        }
        // The -o name against the other files of the run: only looked at
        // (stat, realpath), never written.
        output_name_is_free(args, output_check::before_the_run, session_files(true));
        if (args.output_file.set && !args.output_file.value.empty()) {
            const std::string &name = args.output_file.value;
            const std::string canonical = canonical_name(name);
            if (canonical.empty() || canonical[0] != '/') std::abort();
            if (name[0] != '/' && (canonical_name("./" + name) != canonical ||
                                   canonical_name("no-such-folder.fuzz/../" + name) != canonical))
                std::abort();
        }
    }
    return 0;
}
