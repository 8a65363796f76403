#include "source_hints.h"

#include <algorithm>
#include <cmath>

#include "band_lines.h"
#include "radio_bands.h"
#include "text_format.h"

namespace {

// the most interferers a comb is looked for among (the strongest)
constexpr std::size_t kCombCandidates = 128;
// how many places apart the two lines that give a spacing may stand
constexpr int kCombSpacingSteps = 3;
// what bursts may come from
constexpr const char* kImpulsiveSources = "appliances, dimmers, motors";
// the first thing to do about each kind of source (the manual page has the rest)
constexpr const char* kRadioNextStep = "check the shield and connectors of the drop";
constexpr const char* kCombNextStep = "switch things off one by one while you watch it";
constexpr const char* kImpulsiveNextStep = "look for them near the outlet";

}  // namespace

namespace {

struct CombLine {
    double mhz = 0;
    double level = 0;
};

// Calls take(run) for every run of evenly spaced lines (each within one
// line of first + k * spacing, k = 0, 1, 2, ...) of kCombLeastLines or
// more, lines sorted by frequency.
template <typename Take>
void for_each_even_run(const std::vector<CombLine>& lines, Take take) {
    const double tolerance = kLineSpacingMhz + 1e-6;
    std::vector<CombLine> run;
    // the spacing from a line and the one that stands `steps` places after
    // it, so that neither of the two needs to be exactly in place
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            for (int steps = 1; steps <= kCombSpacingSteps; ++steps) {
                const double spacing = (lines[j].mhz - lines[i].mhz) / steps;
                // each end may be a line out of place: the spacing found
                // over more steps is nearer the true one
                if (spacing < kCombLeastSpacingMhz - tolerance / steps) {
                    break;
                }
                run.assign({lines[i]});
                std::size_t next = i + 1;
                for (int k = 1;; ++k) {
                    const double expected = lines[i].mhz + k * spacing;
                    while (next < lines.size() && lines[next].mhz < expected - tolerance) {
                        ++next;
                    }
                    if (next == lines.size() || std::abs(lines[next].mhz - expected) > tolerance) {
                        break;
                    }
                    run.push_back(lines[next]);
                    ++next;
                }
                if (run.size() >= static_cast<std::size_t>(kCombLeastLines)) {
                    take(run);
                }
            }
        }
    }
}

std::vector<CombLine> sorted_lines(std::vector<CombLine> lines) {
    std::sort(lines.begin(), lines.end(),
              [](const CombLine& a, const CombLine& b) { return a.mhz < b.mhz; });
    return lines;
}

// The spacing of the comb fitted to a run (least squares over the lines'
// places), and how far the farthest line lies from its place on it.
struct CombFit {
    double spacing_mhz = 0;
    double worst_mhz = 0;
};

CombFit fit_comb(const std::vector<CombLine>& run) {
    const auto n = static_cast<double>(run.size());
    const double mean_k = (n - 1) / 2;
    double mean_mhz = 0;
    for (const CombLine& line : run) {
        mean_mhz += line.mhz / n;
    }
    double covariance = 0;
    double variance = 0;
    for (std::size_t k = 0; k < run.size(); ++k) {
        covariance += (static_cast<double>(k) - mean_k) * (run[k].mhz - mean_mhz);
        variance += (static_cast<double>(k) - mean_k) * (static_cast<double>(k) - mean_k);
    }
    CombFit fit;
    fit.spacing_mhz = covariance / variance;
    for (std::size_t k = 0; k < run.size(); ++k) {
        const double place = mean_mhz + (static_cast<double>(k) - mean_k) * fit.spacing_mhz;
        fit.worst_mhz = std::max(fit.worst_mhz, std::abs(run[k].mhz - place));
    }
    return fit;
}

// Whether neighbouring lines' levels differ by kCombSmoothDb at most.
bool smooth_levels(const std::vector<CombLine>& run) {
    for (std::size_t k = 1; k < run.size(); ++k) {
        if (std::abs(run[k].level - run[k - 1].level) > kCombSmoothDb) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string comb_sureness_text(const Comb& comb) {
    if (comb.likely) {
        return "likely: evenly spaced lines of smooth levels";
    }
    return comb.lines_mhz.size() < static_cast<std::size_t>(kCombLikelyLines)
               ? format_text("possible: only %zu lines", comb.lines_mhz.size())
               : "possible: uneven levels";
}

std::vector<double> longest_comb(const std::vector<double>& frequencies) {
    std::vector<CombLine> lines;
    lines.reserve(frequencies.size());
    for (const double mhz : frequencies) {
        lines.push_back({mhz, 0});
    }
    std::vector<double> best;
    for_each_even_run(sorted_lines(std::move(lines)), [&](const std::vector<CombLine>& run) {
        if (run.size() > best.size()) {
            best.clear();
            for (const CombLine& line : run) {
                best.push_back(line.mhz);
            }
        }
    });
    return best;
}

Comb comb_among(const std::vector<Interferer>& interferers) {
    std::vector<CombLine> lines;
    for (const Interferer& interferer : interferers) {
        if (lines.size() < kCombCandidates) {
            lines.push_back({interferer.mhz, interferer.level});  // strongest first
        }
    }
    // half the resolution bandwidth, and what the files' six decimals round
    const double within = kResolutionBandwidthKhz / 2000 + 1e-6;
    Comb best;
    for_each_even_run(sorted_lines(std::move(lines)), [&](const std::vector<CombLine>& run) {
        if (run.size() < static_cast<std::size_t>(kCombHintLines) ||
            run.size() <= best.lines_mhz.size()) {
            return;
        }
        const CombFit fit = fit_comb(run);
        const bool smooth = smooth_levels(run);
        if (fit.worst_mhz > within || fit.spacing_mhz < kCombLeastSpacingMhz - within ||
            fit.spacing_mhz > kCombMostSpacingMhz + within ||
            (run.size() < static_cast<std::size_t>(kCombLikelyLines) && !smooth)) {
            return;
        }
        best.lines_mhz.clear();
        for (const CombLine& line : run) {
            best.lines_mhz.push_back(line.mhz);
        }
        best.spacing_mhz = fit.spacing_mhz;
        best.likely =
            run.size() >= static_cast<std::size_t>(kCombLikelyLines) && smooth_levels(run);
    });
    return best;
}

std::string radio_ingress_text(const std::string& bands) {
    const bool several = bands.find(" and ") != std::string::npos;
    return format_text("inside the %s band%s: radio ingress? %s", bands.c_str(), several ? "s" : "",
                       kRadioNextStep);
}

std::string impulsive_station_text() {
    return std::string(kImpulsiveSources) + " near it? " + kImpulsiveNextStep;
}

void add_source_hints(RecordReport& report) {
    if (const Comb comb = comb_among(report.interferers); !comb.lines_mhz.empty()) {
        SourceHint hint;
        hint.kind = HintKind::kComb;
        hint.fundamental_mhz = comb.spacing_mhz;
        hint.lines_mhz = comb.lines_mhz;
        hint.text = format_text(
            "comb every %.3f MHz (%zu lines, %.4f-%.4f MHz): a switching power supply or "
            "motor drive? (%s) %s",
            hint.fundamental_mhz, comb.lines_mhz.size(), comb.lines_mhz.front(),
            comb.lines_mhz.back(), comb_sureness_text(comb).c_str(), kCombNextStep);
        report.hints.push_back(std::move(hint));
    }
    // one hint per radio band, for all its lines (a broadcast band comes
    // in as a cluster of carriers), in the order of its strongest line
    std::vector<SourceHint> radio;
    std::vector<std::string> bands;
    for (Interferer& interferer : report.interferers) {
        interferer.radio_band = radio_bands_at(interferer.mhz);
        if (interferer.radio_band.empty()) {
            continue;
        }
        const auto known = std::find(bands.begin(), bands.end(), interferer.radio_band);
        if (known != bands.end()) {
            radio[static_cast<std::size_t>(known - bands.begin())].lines_mhz.push_back(
                interferer.mhz);
            continue;
        }
        bands.push_back(interferer.radio_band);
        SourceHint& hint = radio.emplace_back();
        hint.kind = HintKind::kRadio;
        hint.lines_mhz = {interferer.mhz};
    }
    for (std::size_t i = 0; i < radio.size(); ++i) {
        SourceHint& hint = radio[i];
        std::sort(hint.lines_mhz.begin(), hint.lines_mhz.end());
        std::string lines;
        if (hint.lines_mhz.size() <= 3) {
            for (const double mhz : hint.lines_mhz) {
                lines += (lines.empty() ? "" : ", ") + format_text("%.4f", mhz);
            }
        } else {
            lines = format_text("%zu lines %.4f-%.4f", hint.lines_mhz.size(),
                                hint.lines_mhz.front(), hint.lines_mhz.back());
        }
        hint.text = lines + " MHz " + radio_ingress_text(bands[i]);
        report.hints.push_back(std::move(hint));
    }
    const BlockFindings& blocks = report.block_findings;
    if (!blocks.burst_blocks.empty()) {
        SourceHint hint;
        hint.kind = HintKind::kImpulsive;
        // the counts are in the record's own line
        hint.text = std::string("impulsive: ") + kImpulsiveSources + "? " + kImpulsiveNextStep;
        report.hints.push_back(std::move(hint));
    }
}
