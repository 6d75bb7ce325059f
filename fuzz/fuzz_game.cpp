// Fuzz target for a whole scenario game: the input bytes are a short list
// of edits to the sample river description (data/tarnvale.desc) and the
// sample data file (data/base.dat) -- a number replaced by an edge value,
// scaled, nudged or rewritten, a word swapped for another word of the two
// texts, a line deleted, duplicated or swapped with a later one -- so that
// the texts stay mostly well-formed and what the readers accept reaches the
// engine. The edited texts are read with the real readers exactly as a
// batch scenario run reads them (river, defaults, data file; a data file
// with errors runs no game, as in batch mode), then one game runs and its
// summary file is written. The texts are then read again and the game
// played once more with every mortality off (no mortality class, no dam
// passage or transport mortality): there every fish released must have a
// fate, so a fish lost on the way shows as well as one made from nothing.
//
// Findings: a crash or sanitizer report anywhere on that road, a fatal
// exit, a game whose fish do not add up (at some segment of a release's
// path more fish passed, censored or carried by transport than released,
// with mortality off fewer, or a number of its records that is not
// finite), and a game over its work budget: each of the input's two games
// may use at most a fixed amount of processor time (60 s by default, far
// above what the sample season takes even under the sanitizers;
// QUELP_FUZZ_GAME_BUDGET sets other seconds). Processor time rather than a count of steps, since
// the engine keeps no count of its own; rather than wall time, so a loaded
// machine does not raise false alarms.
//
// Each edit takes five bytes: the kind and the file (byte 0: bits 0-2 the
// kind, bit 3 the river description), a position (bytes 1-2, counted
// modulo the numbers, words or lines of the file as it is at that moment)
// and a value (bytes 3-4). At most 32 edits are made.
//
// Bit 4 of the input's first byte chooses the data file the edits start
// from: clear, data/base.dat as it is; set, the same season written out
// whole by the program's own writer (as `quelp1 -b -s -o season.dat` writes
// it), which holds every equation block with its parameters, so that edits
// reach the equations too.
//
// QUELP_FUZZ_GAME_DUMP=<directory> writes the edited texts of each input
// there as fz.desc and fz.dat, so a finding can be rerun with the program
// itself (quelp1 -b -s -r fz.desc -f fz.dat), and tells on standard error
// how far the input went and, after a game, how near its fish came to the
// accounting's allowance for rounding.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/dam_passage.h"
#include "engine/defaults.h"
#include "engine/fish_accounting.h"
#include "engine/flow.h"
#include "engine/game.h"
#include "engine/gas_mortality.h"
#include "engine/headwater.h"
#include "engine/notify.h"
#include "engine/reach_passage.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "engine/spill.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "files/river_desc.h"
#include "modes/batch_guard.h"
#include "modes/scenario_run.h"
#include "fuzz_scratch.h"

#ifndef QUELP_DATA_DIR
#error "fuzz_game needs QUELP_DATA_DIR to find the sample river"
#endif

namespace {

using game_fuzz_text = std::vector<std::string>; // lines, without their newlines

game_fuzz_text game_fuzz_lines_of(const char *path)
{
    game_fuzz_text lines;
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "fuzz_game: cannot read %s\n", path);
        std::abort();
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    std::fclose(in);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

struct game_fuzz_sample {
    game_fuzz_text desc, dat;
    game_fuzz_text season;          // dat written out whole, every equation included
    std::vector<std::string> words; // every distinct word of the texts, sorted
};

// Reads the sample river and data file as batch mode does and writes the
// season back whole, as the program's -o option does; returns its lines.
game_fuzz_text game_fuzz_whole_season()
{
    const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || chdir(fuzz_scratch_dir().c_str()) != 0) std::abort();
    const notify_handlers handlers_were = set_notify_handlers(notify_handlers{});
    int written = -1;
    if (get_river_file(QUELP_DATA_DIR "/tarnvale.desc") == 0) {
        current = &run;
        mark_only_dams_active();
        fill_headwaters_from_dams(river_mouth);
        init_quelp();
        parse_datafile(QUELP_DATA_DIR "/base.dat", 0, 0);
        written = write_data_file("season.dat");
    }
    destroy_river_records();
    set_notify_handlers(handlers_were);
    if (written != 0) {
        std::fprintf(stderr, "fuzz_game: cannot write the sample season\n");
        std::abort();
    }
    game_fuzz_text lines = game_fuzz_lines_of((fuzz_scratch_dir() + "/season.dat").c_str());
    if (fchdir(back) != 0) std::abort();
    close(back);
    return lines;
}

bool game_fuzz_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A span of a line: a number or a word.
struct game_fuzz_span {
    size_t line, at, len;
};

// Numbers outside comments: a run strtod reads that starts with a digit (or
// a sign or point before one), not glued to a name on either side
// ("Chinook_0" holds none; "[84:90]" holds two).
void game_fuzz_numbers(const game_fuzz_text &text, std::vector<game_fuzz_span> &out)
{
    out.clear();
    for (size_t l = 0; l < text.size(); ++l) {
        const std::string &s = text[l];
        const size_t end = std::min(s.find('#'), s.size());
        size_t i = 0;
        while (i < end) {
            const char c = s[i];
            const bool starts = (c >= '0' && c <= '9') ||
                                ((c == '-' || c == '+' || c == '.') && i + 1 < end &&
                                 ((s[i + 1] >= '0' && s[i + 1] <= '9') || s[i + 1] == '.'));
            if (!starts || (i > 0 && (game_fuzz_word_char(s[i - 1]) || s[i - 1] == '.'))) {
                ++i;
                continue;
            }
            const std::string rest = s.substr(i, end - i);
            char *stop = nullptr;
            std::strtod(rest.c_str(), &stop);
            size_t len = static_cast<size_t>(stop - rest.c_str());
            if (len == 0) len = 1;
            if (i + len < end && game_fuzz_word_char(s[i + len])) {
                i += len;
                continue;
            }
            out.push_back({l, i, len});
            i += len;
        }
    }
}

// Words outside comments that are not numbers: keywords, names, sides.
void game_fuzz_words(const game_fuzz_text &text, std::vector<game_fuzz_span> &out)
{
    out.clear();
    for (size_t l = 0; l < text.size(); ++l) {
        const std::string &s = text[l];
        const size_t end = std::min(s.find('#'), s.size());
        size_t i = 0;
        while (i < end) {
            if (!game_fuzz_word_char(s[i]) || (s[i] >= '0' && s[i] <= '9')) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < end && game_fuzz_word_char(s[j])) ++j;
            out.push_back({l, i, j - i});
            i = j;
        }
    }
}

const game_fuzz_sample &game_fuzz_sample_texts()
{
    static const game_fuzz_sample *sample = [] {
        auto *s = new game_fuzz_sample;
        s->desc = game_fuzz_lines_of(QUELP_DATA_DIR "/tarnvale.desc");
        s->dat = game_fuzz_lines_of(QUELP_DATA_DIR "/base.dat");
        s->season = game_fuzz_whole_season();
        std::vector<game_fuzz_span> spans;
        for (const game_fuzz_text *t : {&s->desc, &s->dat, &s->season}) {
            game_fuzz_words(*t, spans);
            for (const game_fuzz_span &w : spans) s->words.push_back((*t)[w.line].substr(w.at, w.len));
        }
        // The class the sample does not use.
        for (const char *name : mortality_class_names) s->words.push_back(name);
        std::sort(s->words.begin(), s->words.end());
        s->words.erase(std::unique(s->words.begin(), s->words.end()), s->words.end());
        return s;
    }();
    return *sample;
}

// Values at the edges of what the readers and the engine meet: zeros and
// signs, the float and int limits, the season's days and steps, the
// latitude and longitude limits, and non-numbers.
const char *const game_fuzz_edge_values[] = {
    "0", "-0", "-1", "1", "0.5", "0.00000001", "-0.00000001",
    "0.000000000000000000000000000001",          // 1e-30
    "0.0000000000000000000000000000000000001",   // 1e-37
    "340000000000000000000000000000000000000",   // float's largest, nearly
    "350000000000000000000000000000000000000",   // past float
    "2147483647", "2147483648", "-2147483649", "4294967296", "99999999999999999999",
    "365", "366", "367", "-365", "731", "732",
    "90", "91", "-91", "180", "180.5", "-180.5",
    "1000", "100000", "1000000", "0.999999", "1.000001", "24",
    "1e-8", "nan", "inf", ".", "-", "1.2.3",
};

const double game_fuzz_factors[] = {1e-30, 1e-10, 1e-6, 1e-3, 0.1, 0.5, 2.0, 10.0, 1e3, 1e6, 1e10, 1e30, -1.0, -0.5};

// The readers take plain decimals only: nine significant digits, no
// exponent, no trailing zeros.
std::string game_fuzz_number_text(double v)
{
    if (!std::isfinite(v)) return v != v ? "nan" : (v > 0 ? "inf" : "-inf");
    if (v == 0.0) return std::signbit(v) ? "-0" : "0";
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    const int digits = std::clamp(8 - exponent, 0, 60);
    std::vector<char> buf(static_cast<size_t>(std::max(exponent, 0)) + 80);
    std::snprintf(buf.data(), buf.size(), "%.*f", digits, v);
    std::string text = buf.data();
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

enum { GAME_FUZZ_EDGE, GAME_FUZZ_SCALE, GAME_FUZZ_NUDGE, GAME_FUZZ_DIGITS,
       GAME_FUZZ_WORD, GAME_FUZZ_DELETE, GAME_FUZZ_DUPLICATE, GAME_FUZZ_SWAP };
constexpr size_t GAME_FUZZ_EDIT_BYTES = 5;
constexpr size_t GAME_FUZZ_MAX_EDITS = 32;

// Applies one edit to `text`.
void game_fuzz_edit(game_fuzz_text &text, const uint8_t *e, std::vector<game_fuzz_span> &spans)
{
    const unsigned kind = e[0] & 7u;
    const size_t position = static_cast<size_t>(e[1]) << 8 | e[2];
    const unsigned value = static_cast<unsigned>(e[3]) << 8 | e[4];
    if (kind <= GAME_FUZZ_DIGITS) {
        game_fuzz_numbers(text, spans);
        if (spans.empty()) return;
        const game_fuzz_span n = spans[position % spans.size()];
        std::string &line = text[n.line];
        const double old = std::strtod(line.substr(n.at, n.len).c_str(), nullptr);
        std::string now;
        switch (kind) {
        case GAME_FUZZ_EDGE:
            now = game_fuzz_edge_values[value % (sizeof game_fuzz_edge_values / sizeof *game_fuzz_edge_values)];
            break;
        case GAME_FUZZ_SCALE:
            now = game_fuzz_number_text(old * game_fuzz_factors[value % (sizeof game_fuzz_factors / sizeof *game_fuzz_factors)]);
            break;
        case GAME_FUZZ_NUDGE:
            now = game_fuzz_number_text(old + static_cast<int8_t>(value & 0xff));
            break;
        default: // mantissa of ten bits, decimal exponent -32..31
            now = game_fuzz_number_text((value & 0x3ff) * std::pow(10.0, static_cast<int>(value >> 10) - 32));
            break;
        }
        line.replace(n.at, n.len, now);
        return;
    }
    if (kind == GAME_FUZZ_WORD) {
        game_fuzz_words(text, spans);
        const std::vector<std::string> &words = game_fuzz_sample_texts().words;
        if (spans.empty() || words.empty()) return;
        const game_fuzz_span w = spans[position % spans.size()];
        text[w.line].replace(w.at, w.len, words[value % words.size()]);
        return;
    }
    if (text.empty()) return;
    const size_t l = position % text.size();
    if (kind == GAME_FUZZ_DELETE) {
        text.erase(text.begin() + static_cast<long>(l));
    } else if (kind == GAME_FUZZ_DUPLICATE) {
        text.insert(text.begin() + static_cast<long>(l), text[l]);
    } else {
        const size_t other = l + 1 + value % 16;
        if (other < text.size()) std::swap(text[l], text[other]);
    }
}

std::string game_fuzz_joined(const game_fuzz_text &text)
{
    std::string out;
    for (const std::string &l : text) {
        out += l;
        out += '\n';
    }
    return out;
}

void game_fuzz_over_budget(int)
{
    static const char text[] = "fuzz_game: the input's game went over its work budget\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    std::abort();
}

// Arms the processor-time budget for the life of the object.
class game_fuzz_budget {
public:
    game_fuzz_budget()
    {
        static const long seconds = [] {
            const char *s = std::getenv("QUELP_FUZZ_GAME_BUDGET");
            const long v = s != nullptr ? std::strtol(s, nullptr, 10) : 0;
            return v > 0 ? v : 60L;
        }();
        struct sigaction act {};
        act.sa_handler = game_fuzz_over_budget;
        sigemptyset(&act.sa_mask);
        sigaction(SIGPROF, &act, &old_action_);
        itimerval t{};
        t.it_value.tv_sec = seconds;
        setitimer(ITIMER_PROF, &t, &old_timer_);
    }
    ~game_fuzz_budget()
    {
        itimerval off{};
        setitimer(ITIMER_PROF, &off, nullptr);
        sigaction(SIGPROF, &old_action_, nullptr);
    }
    game_fuzz_budget(const game_fuzz_budget &) = delete;
    game_fuzz_budget &operator=(const game_fuzz_budget &) = delete;

private:
    struct sigaction old_action_ {};
    itimerval old_timer_{};
};

// Turns every mortality of the model read off: no mortality class (no
// predation, gas or simple mortality in reaches and dams) and no passage or
// transport mortality at any dam or powerhouse.
void game_fuzz_mortality_off()
{
    current->mortality_class = NUM_MORTALITY_CLASSES;
    for (river_segment *s = river_mouth; s != nullptr; s = s->next) {
        if (s->dam == nullptr) continue;
        for (dam_species &d : s->dam->species_data) {
            d.spill_mort_mean = d.spill_mort_low = d.spill_mort_high = 0.0f;
            d.bypass_mort_mean = d.bypass_mort_low = d.bypass_mort_high = 0.0f;
            d.turbine_mort_mean = d.turbine_mort_low = d.turbine_mort_high = 0.0f;
            d.transport_mort_mean = d.transport_mort_low = d.transport_mort_high = 0.0f;
            for (eqn_param &p : d.trans_mort_equation.param) p.value = 0.0f;
        }
    }
}

// Runs the scenario the way batch mode does after its command line, with
// the scratch directory as the working directory (the summary file lands
// there); with `mortality` false every mortality is turned off after the
// reading, and every fish must then have a fate.
void game_fuzz_run(const std::string &desc, const std::string &dat, bool mortality, bool tell)
{
    const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || chdir(fuzz_scratch_dir().c_str()) != 0) std::abort();

    // Telling, the model's messages go to standard error as well.
    const notify_handlers handlers_were = set_notify_handlers(notify_handlers{});
    notify_handlers handlers = handlers_were;
    if (tell) handlers.log_window = [](const char *text, int) { std::fputs(text ? text : "", stderr); };
    set_notify_handlers(handlers);
    const int32_t batch_was = run_mode.batch.load(), mode_was = run_mode.mode.load();
    run_mode.batch = 1;
    run_mode.mode = 1;
    reset_input_error_count();
    // Each input plays as a fresh process would: nothing an earlier input
    // left in the engine's reuse tables takes part.
    clear_reach_memory();
    clear_gas_mort_caches();
    forget_dam_routes();
    invalidate_water();
    int river_status;
    {
        input_reading reading;
        river_status = get_river_file(desc.c_str());
    }
    if (river_status == 0) {
        current = &run;
        mark_only_dams_active();
        fill_headwaters_from_dams(river_mouth);
        init_quelp();
        {
            input_reading reading;
            parse_datafile(dat.c_str(), 0, 0);
        }
        if (input_error_count() == 0) {
            if (!mortality) game_fuzz_mortality_off();
            set_planned_spill();
            compute_all_flow();
            run_mode.running = 1;
            const int outcome = run_scenario_mode();
            run_mode.running = 0;
            const char *const which = mortality ? "with mortality" : "without mortality";
            if (tell) std::fprintf(stderr, "fuzz_game: scenario run %s returned %d\n", which, outcome);
            // A game that ran accounts for every fish it was given.
            if (outcome == SCENARIO_OK || outcome == SCENARIO_NO_SUMMARY) {
                std::string problem;
                double share = 0.0;
                if (check_fish_fates(0, !mortality, &problem, &share) != 0) {
                    std::fprintf(stderr, "fuzz_game: the fish do not add up %s: %s\n", which, problem.c_str());
                    std::abort();
                }
                if (tell)
                    std::fprintf(stderr, "fuzz_game: largest %s of fish %.3g of its allowance %s\n",
                                 mortality ? "excess" : "gap", share, which);
            }
        } else if (tell) {
            std::fprintf(stderr, "fuzz_game: the data file has errors: no game\n");
        }
    } else if (tell) {
        std::fprintf(stderr, "fuzz_game: the river description was refused: no game\n");
    }
    model_cleanup();
    destroy_river_records();
    run_mode.batch = batch_was;
    run_mode.mode = mode_was;
    set_notify_handlers(handlers_were);

    if (fchdir(back) != 0) std::abort();
    close(back);
}

// The two edited texts the input describes: the river description and the
// data file.
std::pair<std::string, std::string> game_fuzz_texts(const uint8_t *data, size_t size)
{
    const game_fuzz_sample &sample = game_fuzz_sample_texts();
    game_fuzz_text desc = sample.desc;
    game_fuzz_text dat = size > 0 && (data[0] & 0x10u) ? sample.season : sample.dat;
    std::vector<game_fuzz_span> spans;
    for (size_t i = 0; i + GAME_FUZZ_EDIT_BYTES <= size && i / GAME_FUZZ_EDIT_BYTES < GAME_FUZZ_MAX_EDITS;
         i += GAME_FUZZ_EDIT_BYTES)
        game_fuzz_edit((data[i] & 8u) ? desc : dat, data + i, spans);
    return {game_fuzz_joined(desc), game_fuzz_joined(dat)};
}

// Reads the two texts and plays their game, with mortality and without,
// each within the budget.
void game_fuzz_play(const std::string &desc_text, const std::string &dat_text)
{
    const char *dump = std::getenv("QUELP_FUZZ_GAME_DUMP");
    if (dump != nullptr) {
        for (const auto &[name, text] : {std::pair{"/fz.desc", &desc_text}, std::pair{"/fz.dat", &dat_text}}) {
            FILE *out = std::fopen((std::string(dump) + name).c_str(), "wb");
            if (out == nullptr) std::abort();
            std::fwrite(text->data(), 1, text->size(), out);
            std::fclose(out);
        }
    }
    const std::string desc_path = fuzz_write("fz.desc", desc_text.data(), desc_text.size());
    const std::string dat_path = fuzz_write("fz.dat", dat_text.data(), dat_text.size());
    for (const bool mortality : {true, false}) {
        game_fuzz_budget budget;
        game_fuzz_run(desc_path, dat_path, mortality, dump != nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [desc_text, dat_text] = game_fuzz_texts(data, size);
    game_fuzz_play(desc_text, dat_text);
    return 0;
}
