// The cost of knowing a session's files and of the checks every writer
// and every batch run asks of them, in two studies made in a new folder
// of $TMPDIR (else /tmp):
//
// 1. A study of 20 alternatives, each taking its year from a data file of
//    its own of 20 MB (ending in an include): the time of a writer's check
//    in the desktop program (`write_refusal`, which looks at the study's
//    files), the first look and the looks after it, beside the same check
//    in a folder without alternatives.
// 2. A batch Monte Carlo run of 200 alternatives of one game (and of 50,
//    to see how it grows): the run's files looked at once
//    (`session_files(true)`), the -o check before the first game
//    (`output_name_is_free`) and the check of the run's outputs against
//    what it reads (`run_outputs_are_free`).
//
// The study's files are dated a minute back, as files sitting on the disk
// are, and looked at once their last status change is a few seconds old. Usage: bench_session_files [--quick]   (--quick: 2 MB year files).
// The folder is removed at the end unless QUELP_BENCH_KEEP=1.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/file_lookup.h"
#include "engine/log.h"
#include "engine/run_state.h"
#include "files/monte_records.h"
#include "modes/command_line.h"
#include "modes/run_files.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void spit(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A data file of about `bytes`: a headwater block of flows (what makes a
// year file large), then an include, so the whole file is read to find it.
void write_year_file(const fs::path &path, size_t bytes, const std::string &included)
{
    std::ofstream out(path, std::ios::binary);
    out << "version 7\n\nheadwater Tarn_Headwater\n";
    const std::string line = "\t12.50 13.10 13.75 14.20 15.05 15.90 16.40 17.25 18.00 18.60\n";
    for (size_t written = 0; written < bytes; written += line.size())
        out << line;
    out << "end (Tarn_Headwater)\n\ninclude " << included << "\n";
}

std::string alternative_text(const std::string &name, const std::string &year)
{
    return "version 7\nalternative " + name + "\n\tngames 1\n\tinput_files 1 " + year + "\nend\n";
}

// Every file below `dir` dated a minute back; then, as the status change
// time cannot be set back, a wait until the last change is more than the
// 3 s a look takes to trust it (a file changed that recently is read
// again at every look).
void date_back(const fs::path &dir)
{
    const auto then = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    for (const auto &e : fs::recursive_directory_iterator(dir))
        fs::last_write_time(e.path(), then);
    timespec last{};
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0 &&
            (st.st_ctim.tv_sec > last.tv_sec || (st.st_ctim.tv_sec == last.tv_sec && st.st_ctim.tv_nsec > last.tv_nsec)))
            last = st.st_ctim;
    }
    const auto settled = std::chrono::system_clock::time_point(std::chrono::seconds(last.tv_sec) +
                                                               std::chrono::nanoseconds(last.tv_nsec)) +
                         std::chrono::milliseconds(3100);
    std::this_thread::sleep_until(settled);
}

// The seconds of one call of `check`.
template <typename F> double timed(F check)
{
    const auto t0 = clock_type::now();
    check();
    return seconds_since(t0);
}

void desktop_clicks(const fs::path &root, size_t year_bytes)
{
    const fs::path plain = root / "plain", study = root / "study20";
    fs::create_directories(plain);
    std::string list;
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "alt" + std::to_string(i), year = "year" + std::to_string(i) + ".dat";
        spit(study / name / (name + ".alt"), alternative_text(name, year));
        write_year_file(study / year, year_bytes, "inc/common.dat");
        list += name + "\n";
    }
    spit(study / "inc/common.dat", "version 7\n");
    spit(study / ".quelp1-alts", list);
    date_back(study);

    std::printf("desktop: a writer's check (write_refusal), 20 alternatives, year files of %.0f MB each\n",
                static_cast<double>(year_bytes) / 1e6);
    for (const fs::path &dir : {plain, study}) {
        if (::chdir(dir.c_str()) != 0)
            return;
        begin_session();
        for (const char *look : {"first", "second", "third"}) {
            std::string said;
            const double s = timed([&said]() { said = write_refusal("saved.txt", file_writer::other); });
            std::printf("  %-8s %-6s look: %8.4f s%s\n", dir.filename().c_str(), look, s,
                        said.empty() ? "" : " (refused!)");
        }
    }
}

void batch_checks(const fs::path &root, int alternatives)
{
    const fs::path study = root / ("study" + std::to_string(alternatives));
    monte_object job;
    job.flags = 0;
    std::string list;
    for (int i = 1; i <= alternatives; ++i) {
        const std::string name = "alt" + std::to_string(i), year = "year" + std::to_string(i) + ".dat";
        spit(study / name / (name + ".alt"), alternative_text(name, year));
        spit(study / year, "version 7\ninclude inc/common.dat\n");
        list += name + "\n";
        alternative_object alt;
        alt.name = name;
        alt.years = 1;
        alt.games = 1;
        alt.input_files = {year};
        alt.directory = study.string();
        job.alternatives.push_back(alt);
    }
    job.count = alternatives;
    spit(study / "inc/common.dat", "version 7\n");
    spit(study / ".quelp1-alts", list);
    date_back(study);
    if (::chdir(study.c_str()) != 0)
        return;
    if (remember_current_directory() != 0)
        return;
    begin_session();
    run_mode.batch = 1;
    run_mode.mode = 2;
    run_mode.job = &job;
    program_args args;
    args.output_file = opt_string{true, "saved.dat", false};

    std::vector<run_file> files;
    bool free = true;
    const double looked = timed([&files]() { files = session_files(true); });
    const double output = timed([&]() { free = output_name_is_free(args, output_check::before_the_run, files) && free; });
    const double outputs = timed([&]() { free = run_outputs_are_free(files) && free; });
    std::printf("  %3d alternatives (%zu files): looked at %7.4f s, -o check %7.4f s, outputs check %7.4f s, "
                "total %7.4f s%s\n",
                alternatives, files.size(), looked, output, outputs, looked + output + outputs,
                free ? "" : " (refused!)");
    run_mode.job = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quelp_bench_files_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    log_warning = 0;
    log_message = 0;

    desktop_clicks(root, quick ? 2'000'000 : 20'000'000);
    std::printf("batch Monte Carlo run: the run's files and the checks before the first game\n");
    for (int n : {50, 200})
        batch_checks(root, n);

    if (::chdir("/") != 0)
        return 1;
    const char *keep = std::getenv("QUELP_BENCH_KEEP");
    if (keep != nullptr && std::strcmp(keep, "1") == 0)
        std::printf("kept: %s\n", root.c_str());
    else
        fs::remove_all(root);
    return 0;
}
