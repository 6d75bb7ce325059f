// Command line: option letters grouped after one dash, values attached to
// their letter or as the next word (a file name with a leading "~"
// expanded), -l resetting the four log switches; any other word is
// refused.
#include "modes/command_line.h"

#include "engine/escaped_name.h"
#include "engine/file_lookup.h"
#include "engine/log.h"
#include "engine/run_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

const char quelp_usage_text[] =
    "Usage: quelp1 [-l{wmrd}] [-bsmiu] [-r river_desc]\n"
    "       [-c output_control_file]  [-f data_file] [-o output_file]\n";

std::string get_opt(const char *pos, const char **end)
{
    while (*pos == ' ')
        ++pos;
    const char *start = pos;
    while (*pos != '\0' && *pos != ' ')
        ++pos;
    *end = pos;
    return std::string(start, static_cast<size_t>(pos - start));
}

std::string join_command_line(int argc, char **argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

namespace {

// The program's own argument words, as the system handed them over.
std::vector<std::string> recorded_words;
bool words_recorded = false;

std::vector<std::string> split_at_blanks(const char *line)
{
    std::vector<std::string> words;
    const char *p = line;
    while (*p != '\0') {
        const char *end = p;
        std::string word = get_opt(p, &end);
        if (!word.empty())
            words.push_back(word);
        p = end;
    }
    return words;
}

bool takes_value(char c)
{
    return c == 'r' || c == 'f' || c == 'o' || c == 'c';
}

// The first of the letters `wanted` among the option letters of the words
// (a word that begins with "-" and is no option's value; the letters after
// -l are its log switches), or 0 when none is there.
char first_option_letter(const std::vector<std::string> &words, const char *wanted)
{
    for (size_t w = 0; w < words.size(); ++w) {
        const std::string &word = words[w];
        if (word.size() < 2 || word[0] != '-')
            continue;
        for (size_t i = 1; i < word.size(); ++i) {
            const char c = word[i];
            if (std::strchr(wanted, c) != nullptr)
                return c;
            if (c == 'l') {
                // Its own letters follow: w, m, r, d.
                while (i + 1 < word.size() && std::strchr("wmrd", word[i + 1]) != nullptr)
                    ++i;
                continue;
            }
            if (takes_value(c)) {
                if (i + 1 == word.size())
                    ++w; // the next word is the value
                break;
            }
        }
    }
    return 0;
}

// A usage error: what is wrong, then the usage, on standard output, and
// status 2. Where standard output takes nothing (closed at the start, a
// full device), both go to standard error with the reason, so the error
// is never lost.
[[noreturn]] void usage_error(const std::string &what)
{
    errno = 0;
    int lost = std::fputs(what.c_str(), stdout) == EOF || std::fputs(quelp_usage_text, stdout) == EOF ||
                       std::fflush(stdout) == EOF
                   ? (errno != 0 ? errno : EIO)
                   : 0;
    if (lost == 0)
        lost = standard_output_error();
    if (lost != 0)
        std::fprintf(stderr, "%s%squelp1: the usage could not be written to standard output: %s\n", what.c_str(),
                     quelp_usage_text, std::strerror(lost));
    std::exit(EXIT_USAGE_ERROR);
}

// True when an option word asks for the usage: "h" or "?".
bool usage_requested(const std::vector<std::string> &words)
{
    return first_option_letter(words, "h?") != 0;
}

} // namespace

void record_command_arguments(int argc, char **argv)
{
    recorded_words.clear();
    for (int i = 1; i < argc; ++i)
        recorded_words.push_back(argv[i] ? argv[i] : "");
    words_recorded = true;
}

int get_quelp_args(const char *command_line, program_args *args)
{
    const char *line = command_line ? command_line : "";
    // The recorded words when they are this line, so a name with blanks
    // stays one name; else the line split at blanks.
    std::string joined;
    for (size_t i = 0; i < recorded_words.size(); ++i)
        joined += (i > 0 ? " " : "") + recorded_words[i];
    if (words_recorded && joined == line)
        return get_quelp_args(recorded_words, args);
    return get_quelp_args(split_at_blanks(line), args);
}

int get_quelp_args(const std::vector<std::string> &words, program_args *args)
{
    char unknown = 0;
    std::string stray;
    switch (read_quelp_words(words, args, &unknown, &stray)) {
    case ARGS_USAGE: {
        // The usage asked for and not written (a full device, a pipe
        // closed with SIGPIPE ignored) is no success.
        // A standard output closed at the start took nothing either.
        errno = 0;
        const int lost = std::fputs(quelp_usage_text, stdout) == EOF ? (errno != 0 ? errno : EIO)
                                                                      : standard_output_error();
        if (lost != 0) {
            std::fprintf(stderr, "quelp1: the usage could not be written to standard output: %s\n",
                         std::strerror(lost));
            std::exit(1);
        }
        std::exit(0);
    }
    case ARGS_UNKNOWN_OPTION:
        // Every usage error: what is wrong, then the usage.
        usage_error(std::string("Unknown option ") + escaped_name(std::string(1, unknown)) + "\n");
    case ARGS_MISSING_VALUE:
        usage_error(std::string("Option -") + unknown + " needs a file name\n");
    case ARGS_STRAY_WORD:
        if (stray.empty())
            usage_error("Unexpected empty word: name a data file with -f\n");
        usage_error("Unexpected word " + escaped_name(stray) + ": name a data file with -f\n");
    default:
        return 0;
    }
}

int read_quelp_words(const std::vector<std::string> &words, program_args *args, char *unknown,
                     std::string *stray)
{
    run_mode.mode = 0;
    log_warning = 1;
    log_message = 0;
    log_raw = 0;
    log_debug = 0;
    *args = program_args{};

    if (usage_requested(words))
        return ARGS_USAGE;

    int requested_mode = 0;
    bool realtime = false;
    bool summary = false;

    for (size_t w = 0; w < words.size(); ++w) {
        // Only a word beginning with "-" holds option letters. Any other
        // word, and a dash with no letters, is no part of the line the
        // program knows: most often a file meant for -f, which a run
        // without it would leave out unsaid.
        const std::string &word = words[w];
        if (word.size() < 2 || word[0] != '-') {
            if (stray != nullptr)
                *stray = word;
            return ARGS_STRAY_WORD;
        }
        const char *p = word.c_str() + 1;
        while (*p != '\0') {
            char c = *p++;
            switch (c) {
            case 'l':
                log_warning = 0;
                log_message = 0;
                log_raw = 0;
                log_debug = 0;
                for (;; ++p) {
                    if (*p == 'w')
                        log_warning = 1;
                    else if (*p == 'm')
                        log_message = 1;
                    else if (*p == 'r')
                        log_raw = 1;
                    else if (*p == 'd')
                        log_debug = 1;
                    else
                        break;
                }
                break;
            case 'b':
                run_mode.batch = 1;
                break;
            case 's':
                requested_mode = 1;
                break;
            case 'm':
                requested_mode = 2;
                break;
            case 'u':
                summary = true;
                break;
            case 'i':
                realtime = true;
                break;
            case 'r':
            case 'f':
            case 'o':
            case 'c': {
                // The value: the rest of the word, else the next word whole
                // (blanks and dashes included). None at all is a usage
                // error: the run would fail only after all its work.
                std::string value = p;
                if (value.empty() && w + 1 < words.size())
                    value = words[++w];
                if (value.empty()) {
                    if (unknown != nullptr)
                        *unknown = c;
                    return ARGS_MISSING_VALUE;
                }
                opt_string &target = c == 'r'   ? args->river_file
                                     : c == 'f' ? args->data_file
                                     : c == 'o' ? args->output_file
                                                : args->control_file;
                // Every file name option takes a leading "~" or "~user"
                // for that home folder, as a shell would: the name is
                // the same file to every reader and writer of the run.
                target.set = true;
                target.value = tilde(value);
                goto next_word; // the value ends the group
            }
            default:
                if (unknown != nullptr)
                    *unknown = c;
                return ARGS_UNKNOWN_OPTION;
            }
        }
    next_word:;
    }

    if (!args->river_file.set)
        args->river_file = opt_string{true, "tarnvale.desc", true};

    int mode;
    if (!realtime)
        mode = requested_mode != 0 ? requested_mode : (run_mode.batch ? 2 : 1);
    else
        mode = requested_mode == 1 ? 3 : 4;
    run_mode.mode = mode;
    run_mode.summary_each_game = summary ? 1 : 0;

    if (!args->data_file.set && mode != 3 && mode != 4 && !(run_mode.batch && mode == 2))
        args->data_file = opt_string{true, "base.dat", true};
    return ARGS_OK;
}

char batch_only_option(const std::vector<std::string> &words)
{
    return first_option_letter(words, "smiuo");
}

void refuse_batch_only_options(const std::vector<std::string> &words)
{
    const char letter = batch_only_option(words);
    if (letter == 0)
        return;
    usage_error(std::string("Option -") + letter + " is for batch runs (-b): the desktop program takes -r, -f, -c and -l\n");
}
