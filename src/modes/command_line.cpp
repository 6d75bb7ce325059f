// Command line: option letters grouped after one dash, values attached to
// their letter or as the next word, -l resetting the four log switches.
#include "modes/command_line.h"

#include "engine/log.h"
#include "engine/run_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int get_quelp_args(const char *command_line, program_args *args)
{
    const char *line = command_line ? command_line : "";

    run_mode.mode = 0;
    log_warning = 1;
    log_message = 0;
    log_raw = 0;
    log_debug = 0;
    *args = program_args{};

    if (std::strstr(line, "-h") || std::strstr(line, "-?")) {
        std::fputs(quelp_usage_text, stdout);
        std::fflush(stdout);
        std::exit(0);
    }

    int requested_mode = 0;
    bool realtime = false;
    bool summary = false;

    const char *p = line;
    while (*p != '\0') {
        if (*p != '-') {
            ++p;
            continue;
        }
        ++p; // the letters after the dash form a group
        while (*p != '\0' && *p != ' ') {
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
                const char *end = p;
                std::string value = get_opt(p, &end);
                opt_string &target = c == 'r'   ? args->river_file
                                     : c == 'f' ? args->data_file
                                     : c == 'o' ? args->output_file
                                                : args->control_file;
                target.set = true;
                target.value = value;
                p = end; // the group ends with the value
                goto next_group;
            }
            default:
                std::printf("Unknown option %c\n", c);
                std::fflush(stdout);
                std::exit(EXIT_USAGE_ERROR);
            }
        }
    next_group:;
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
    return 0;
}
