/*
 * Builds each gnuplot script line as text: fixed axis and output lines, titles filled with the
 * MAC, chip and role given, and plot commands whose curves come from one of two format tables
 * chosen by CurveSpacing. Every piece ends in a newline except the curve pieces, which the caller
 * joins and ends. File and title names are placed inside single quotes just as given, so they must
 * arrive already quoted.
 */
#include "script_text.h"

#include "text_format.h"

namespace {

// The curve lines of one spacing: the first of the frequency script takes
// the mask level, a file and a title, every other one a file and a title.
struct CurveFormats {
    const char* first_spectrum;
    const char* next_spectrum;
    const char* first_samples;
    const char* next_samples;
};

// The two tables differ only in spaces around commas and after titles, so changing one character
// changes the scripts' bytes. first_spectrum takes the mask, the file and the title, in that
// order.
constexpr CurveFormats kNetworkRunCurves{
    "plot %d title 'mask','%s' using 2:1 with lines  title '%s' ",
    ", '%s' using 2:1  with lines  title '%s'",
    "plot '%s' with lines title '%s' ",
    ", '%s' with lines title '%s' ",
};

constexpr CurveFormats kReplotCurves{
    "plot %d title 'mask','%s' using 2:1 with lines  title '%s'",
    ",'%s' using 2:1 with lines  title '%s' ",
    "plot '%s'  with lines title '%s' ",
    ",'%s' with lines title  '%s' ",
};

// Any spacing other than kNetworkRun gets the replot formats.
const CurveFormats& formats_of(CurveSpacing spacing) {
    return spacing == CurveSpacing::kNetworkRun ? kNetworkRunCurves : kReplotCurves;
}

}  // namespace

std::string station_frequency_title(const std::string& mac_text, const ChipTitle& chip,
                                    const std::string& role, bool clipped) {
    std::string title = format_text("set title \"Hushmeter (frequency) for %s version:%s %s  %s %s",
                                    mac_text.c_str(), chip.chip_name.c_str(), chip.version.c_str(),
                                    chip.hardware.c_str(), role.c_str());
    // When clipped, the warning becomes a second title line through gnuplot's \n inside the
    // string. The closing quote then comes after it, followed by the title's text colour.
    title += clipped ? "\\nWARNING:time domain samples are clipped!\" tc lt 1" : "\"";
    title += '\n';  // apart: g++ 12 at -O3 warns of a false overlap in "\n" + text
    return title;
}

std::string station_time_title(const std::string& mac_text, const ChipTitle& chip,
                               const std::string& role) {
    return format_text("set title \"Hushmeter(time) for %s version:%s %s %s %s\"\n",
                       mac_text.c_str(), chip.chip_name.c_str(), chip.version.c_str(),
                       chip.hardware.c_str(), role.c_str());
}

std::string network_frequency_title(const ChipTitle& chip) {
    return format_text("set title \"Hushmeter (frequency) network version:%s %s  %s \"\n",
                       chip.chip_name.c_str(), chip.version.c_str(), chip.hardware.c_str());
}

std::string network_time_title(const ChipTitle& chip) {
    return format_text("set title \"Hushmeter(time) for network version:%s %s %s\"\n",
                       chip.chip_name.c_str(), chip.version.c_str(), chip.hardware.c_str());
}

// The x range is shifted by freq_offset, but the tics start at the unshifted band.start. For
// example, band 2..30 with offset 100 gives "set xrange [ 102 : 130]" and "set xtics 2,1".
std::string frequency_axes(const Band& band, int32_t freq_offset) {
    return "set  timestamp top\n"
           "set yrange[-170:-60]\n"
           "set ylabel \"dBm/Hz\"\n"
           "set xlabel \"MHz\"\n" +
           format_text("set xrange [ %d : %d]\n", freq_offset + band.start,
                       freq_offset + band.end) +
           format_text("set xtics %d,1\n", band.start) +
           "set ytics -170,5\n"
           "set grid\n";
}

std::string time_axes() {
    return "set  timestamp top\n"
           "set yrange[-1:1]\n"
           "set ylabel \"A/D output (Normalized)\"\n"
           "set xlabel \"Samples\"\n"
           "set grid\n"
           "set ytics 0.1\n"
           "set xtics 5000\n";
}

std::string gif_output_lines(const std::string& quoted_picture) {
    return "set terminal gif size 800,600\n" +
           format_text("set output '%s'\n", quoted_picture.c_str());
}

// The file name is used both as the data file and as the curve's title, and the mask is drawn as a
// constant line.
std::string station_spectrum_plot(const std::string& quoted_file, int32_t mask) {
    return format_text("plot '%s' using 2:1 lt 3 with lines  title '%s' ,%d title 'mask'\n",
                       quoted_file.c_str(), quoted_file.c_str(), mask);
}

std::string station_samples_plot(const std::string& quoted_file) {
    return format_text("plot '%s' lt 3 with lines\n", quoted_file.c_str());
}

std::string spectrum_curve(CurveSpacing spacing, bool first, int32_t mask,
                           const std::string& quoted_file, const std::string& quoted_title) {
    const CurveFormats& formats = formats_of(spacing);
    // Only the first curve uses mask; every other curve takes just the file and the title.
    return first ? format_text(formats.first_spectrum, mask, quoted_file.c_str(),
                               quoted_title.c_str())
                 : format_text(formats.next_spectrum, quoted_file.c_str(), quoted_title.c_str());
}

std::string samples_curve(CurveSpacing spacing, bool first, const std::string& quoted_file,
                          const std::string& quoted_title) {
    const CurveFormats& formats = formats_of(spacing);
    return format_text(first ? formats.first_samples : formats.next_samples, quoted_file.c_str(),
                       quoted_title.c_str());
}
