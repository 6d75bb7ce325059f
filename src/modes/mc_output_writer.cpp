// Monte Carlo output writer: statistics lines and their legend.
#include "modes/mc_output_writer.h"

#include "engine/log.h"
#include "engine/records.h"

#include <cerrno>

namespace {

int write_failed()
{
    int err = errno ? errno : EIO;
    perror_msg("output_quelp_data");
    return err;
}

} // namespace

int write_seg_stats(FILE *file, const rls_stats *s, int log)
{
    const float values[15] = {s->total,       s->mean,         s->median,      s->mode,
                              s->std_dev,     s->avg_flow,     s->bypass_out,  s->spillway_out,
                              s->turbine_out, s->transport_out, s->total_in,   s->bypass_in,
                              s->spillway_in, s->turbine_in,   s->transport_in};
    errno = 0;
    if (std::fprintf(file, "\t%s %3d", "stats", s->first_day) < 0 ||
        std::fprintf(file, "%s %3d", "", s->last_day) < 0)
        return write_failed();
    if (log) {
        log_msg(L_MESSAGE, "\t%s: %3d", "stats", s->first_day);
        log_msg(L_MESSAGE, "%s %3d", "", s->last_day);
    }
    for (float v : values) {
        if (std::fprintf(file, "\t%.2f", static_cast<double>(v)) < 0)
            return write_failed();
        if (log)
            log_msg(L_MESSAGE, "\t%.2f", static_cast<double>(v));
    }
    if (std::fputc('\n', file) == EOF)
        return write_failed();
    if (log)
        log_msg(L_MESSAGE, "\n");
    return 0;
}

void write_stat_col_hdr(FILE *file, const river_segment *indicator)
{
    auto line = [file](const char *format, const char *arg) {
        std::fprintf(file, format, arg);
        log_msg(L_MESSAGE, format, arg);
    };
    if (indicator != nullptr)
        line("%s was used as the average flow indicator.\n", indicator->seg_name.c_str());
    else
        line("%s", "No average flows were calculated for this simulation.\n");
    line("%s", "\nStatistics fields: first day, last day, total passage, mean day\n");
    line("%s", "\tmedian day, mode day, std.dev day, avg.flow\n");
    line("%s", "\tbypass out, spillway out, turbine out, transport out\n");
    line("%s", "\ttotal in, bypass in, spillway in, turbine in, transport in\n");
    line("%s", "\n");
}
