#include "wideband_regions.h"

#include <algorithm>
#include <cmath>

#include "band_lines.h"
#include "text_format.h"

namespace {

constexpr std::size_t kReach =
    static_cast<std::size_t>(kWidebandMedianHalfWidthMhz / kLineSpacingMhz + 1e-9);

// Whether the median level of the lines within kReach places of place i
// of lines (the middle one of them sorted, the higher middle one of an
// even count) stands over least: so it does when no more of them than
// lie under the middle one are at or under least. Counted, not sorted:
// the levels are numbers (a record with others is not judged).
bool median_over(const std::vector<SpectrumPoint>& points, const std::vector<std::size_t>& lines,
                 std::size_t i, double least) {
    const std::size_t from = i > kReach ? i - kReach : 0;
    const std::size_t to = std::min(lines.size(), i + kReach + 1);
    std::size_t at_or_under = 0;
    for (std::size_t j = from; j < to; ++j) {
        at_or_under += points[lines[j]].level <= least ? 1 : 0;
    }
    return at_or_under <= (to - from) / 2;
}

}  // namespace

std::vector<WidebandRegion> find_wideband_regions(const std::vector<SpectrumPoint>& points,
                                                  const std::vector<std::size_t>& lines,
                                                  double mask, double floor) {
    const double least = std::max(mask, floor + kWidebandOverFloorDb);
    std::vector<WidebandRegion> regions;
    if (std::isnan(least)) {
        return regions;  // no median stands over what is not a number
    }
    bool open = false;
    WidebandRegion region;
    double linear_sum = 0;
    int count = 0;
    const auto close = [&] {
        if (open && region.to_mhz - region.from_mhz >= kWidebandLeastMhz - 1e-6) {
            region.level = 10 * std::log10(linear_sum / count);
            region.over_mask_db = region.level - mask;
            regions.push_back(region);
        }
        open = false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t u = lines[i];
        const bool next_to_last = i > 0 && lines[i - 1] + 1 == u;
        if (open && !next_to_last) {
            close();
        }
        if (!median_over(points, lines, i, least)) {
            close();
            continue;
        }
        if (!open) {
            open = true;
            region = WidebandRegion{points[u].mhz, points[u].mhz, 0, 0};
            linear_sum = 0;
            count = 0;
        }
        region.to_mhz = points[u].mhz;
        linear_sum += std::pow(10.0, points[u].level / 10);
        ++count;
    }
    close();
    return regions;
}

std::string wideband_hint_text(const WidebandRegion& region) {
    return format_text(
        "wideband %.4f-%.4f MHz over the mask: a broadcast band, power-line or DSL equipment? "
        "measure at the point of entry to tell whether it comes in from outside",
        region.from_mhz, region.to_mhz);
}

void add_wideband_hints(RecordReport& report) {
    for (const WidebandRegion& region : report.wideband) {
        SourceHint hint;
        hint.kind = HintKind::kWideband;
        hint.text = wideband_hint_text(region);
        report.hints.push_back(std::move(hint));
    }
}
