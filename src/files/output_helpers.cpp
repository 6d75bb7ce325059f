// Output helpers of the text writers: file header, formatted values and
// the compressed array syntax that the data-file reader accepts.
#include "files/output_helpers.h"

#include "engine/log.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "engine/run_state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

thread_local bool round_trip_values = false;

// The value in its type's format, widened to more fixed decimals when the
// format would not read back as the same float and round trips are asked.
std::string format_value(const char *format, float value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    if (!round_trip_values || static_cast<float>(std::strtod(text, nullptr)) == value)
        return text;
    int decimals = format[2] - '0';
    for (int d = decimals + 1; d <= 60; ++d) {
        std::snprintf(text, sizeof text, "%.*f", d, static_cast<double>(value));
        if (static_cast<float>(std::strtod(text, nullptr)) == value)
            break;
    }
    return text;
}

// The error number of the write that failed (EIO when the system left
// none); the caller that knows the file says it.
int write_error_number()
{
    return errno ? errno : EIO;
}

const char *number_format(int type)
{
    switch (type) {
    case OF_FLOAT2:
    case OF_FLOAT2B:
        return "%.2f";
    case OF_INT:
        return "%.0f";
    case OF_FLOAT6:
    case OF_FLOAT6B:
        return "%.6f";
    default:
        return nullptr;
    }
}

// The walk shared by the file and log forms of the compressed array: each
// piece is handed to `emit` as (kind, first, last, value) where kind is
// 'A' whole-array run, 'R' run, 'S' single value, 'B' line break.
template <typename Emit>
void walk_compressed(int count, const float *values, int mode, int block, Emit emit)
{
    int units = 0;
    int i = 0;
    while (i < count) {
        float v = float_array_value(values, i, mode, block);
        int last = i;
        if (i + 2 < count && float_array_value(values, i + 1, mode, block) == v &&
            float_array_value(values, i + 2, mode, block) == v) {
            last = i + 2;
            while (last + 1 < count && float_array_value(values, last + 1, mode, block) == v)
                ++last;
            if (i == 0 && last == count - 1) {
                emit('A', 0, last, v);
                return;
            }
            if (units >= 3) {
                emit('B', 0, 0, 0.0f);
                units = 0;
            }
            emit('R', i, last, v);
            units += 2;
        } else {
            if (units >= 4) {
                emit('B', 0, 0, 0.0f);
                units = 0;
            }
            emit('S', i, i, v);
            units += 1;
        }
        i = last + 1;
    }
}

} // namespace

output_round_trip_scope::output_round_trip_scope() : previous_(round_trip_values)
{
    round_trip_values = true;
}

output_round_trip_scope::~output_round_trip_scope()
{
    round_trip_values = previous_;
}

int write_header(FILE *file, const char *title, const char *name)
{
    // The first line that fails ends the header: its error is the header's.
    if (int err = write_separator(file))
        return err;
    errno = 0;
    if (std::fprintf(file, "# %-50s %s\n#\n", title ? title : "", get_program_version()) < 0)
        return write_error_number();
    std::time_t now = std::time(nullptr);
    char date[64];
    struct tm local;
    localtime_r(&now, &local);
    asctime_r(&local, date);
    errno = 0;
    if (std::fprintf(file, "#Written on %s", date) < 0)
        return write_error_number();
    if (int err = write_separator(file))
        return err;
    return write_saved_comments(file, name ? name : "");
}

int output_float(FILE *file, int indent, int type, int newline, const char *keyword, float value)
{
    const char *format = number_format(type);
    if (format == nullptr) {
        log_msg(L_ERROR, "Programmer error in output_float!\n");
        return 1;
    }
    errno = 0;
    if (indent < 0) {
        if (std::fputc(' ', file) == EOF)
            return write_error_number();
    } else {
        for (int t = 0; t < indent; ++t)
            if (std::fputc('\t', file) == EOF)
                return write_error_number();
    }
    if (keyword != nullptr && std::fprintf(file, "%s ", keyword) < 0)
        return write_error_number();
    if (std::fputs(format_value(format, value).c_str(), file) == EOF)
        return write_error_number();
    if (newline && std::fputc('\n', file) == EOF)
        return write_error_number();
    return 0;
}

float float_array_value(const float *values, int i, int mode, int block)
{
    switch (mode) {
    case FA_ELEMENT:
        return values[i];
    case FA_BLOCK_SUM:
    case FA_BLOCK_MEAN: {
        float sum = 0.0f;
        for (int k = i * block; k < (i + 1) * block; ++k)
            sum += values[k];
        return mode == FA_BLOCK_SUM ? sum : sum / static_cast<float>(block);
    }
    default:
        log_msg(L_ERROR, "Programmer error in float_array_value!\n");
        return 0.0f;
    }
}

int output_float_array(FILE *file, int count, const float *values, int mode, int block, int type)
{
    // The first failed write ends the array's writes.
    int err = 0;
    walk_compressed(count, values, mode, block, [&](char kind, int first, int last, float v) {
        if (err != 0)
            return;
        errno = 0;
        switch (kind) {
        case 'A':
            if (std::fputs("[*] ", file) == EOF)
                err = write_error_number();
            else
                err = output_float(file, 0, type, 0, nullptr, v);
            break;
        case 'R':
            if (std::fprintf(file, "[%d:%d] ", first, last) < 0)
                err = write_error_number();
            else if ((err = output_float(file, 0, type, 0, nullptr, v)) == 0 &&
                     std::fputc(' ', file) == EOF)
                err = write_error_number();
            break;
        case 'S':
            if ((err = output_float(file, 0, type, 0, nullptr, v)) == 0 && std::fputc(' ', file) == EOF)
                err = write_error_number();
            break;
        default:
            if (std::fputs("\n\t\t\t", file) == EOF)
                err = write_error_number();
            break;
        }
    });
    return err;
}

void log_float_array(int level, int count, const float *values, int mode, int block)
{
    walk_compressed(count, values, mode, block, [&](char kind, int first, int last, float v) {
        switch (kind) {
        case 'A':
            log_msg(level, "[*] %f ", static_cast<double>(v));
            break;
        case 'R':
            log_msg(level, "[%d:%d] %f ", first, last, static_cast<double>(v));
            break;
        case 'S':
            log_msg(level, "%f ", static_cast<double>(v));
            break;
        default:
            log_msg(level, "\n\t\t\t");
            break;
        }
    });
}

void log_msg_float_array(int count, const float *values)
{
    log_float_array(L_MESSAGE, count, values, FA_ELEMENT, 1);
}

void log_raw_float_array(int count, const float *values)
{
    log_float_array(L_RAW, count, values, FA_ELEMENT, 1);
}
