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

}  // namespace

std::vector<double> longest_comb(std::vector<double> frequencies) {
    std::sort(frequencies.begin(), frequencies.end());
    const double tolerance = kLineSpacingMhz + 1e-6;
    std::vector<double> best;
    std::vector<double> run;
    // the spacing from a line and the one that stands `steps` places after
    // it, so that neither of the two needs to be exactly in place
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        for (std::size_t j = i + 1; j < frequencies.size(); ++j) {
            for (int steps = 1; steps <= kCombSpacingSteps; ++steps) {
                const double spacing = (frequencies[j] - frequencies[i]) / steps;
                // each end may be a line out of place: the spacing found
                // over more steps is nearer the true one
                if (spacing < kCombLeastSpacingMhz - tolerance / steps) {
                    break;
                }
                run.assign({frequencies[i]});
                std::size_t next = i + 1;
                for (int k = 1;; ++k) {
                    const double expected = frequencies[i] + k * spacing;
                    while (next < frequencies.size() && frequencies[next] < expected - tolerance) {
                        ++next;
                    }
                    if (next == frequencies.size() ||
                        std::abs(frequencies[next] - expected) > tolerance) {
                        break;
                    }
                    run.push_back(frequencies[next]);
                    ++next;
                }
                if (run.size() > best.size()) {
                    best = run;
                }
            }
        }
    }
    if (best.size() < static_cast<std::size_t>(kCombLeastLines)) {
        best.clear();
    }
    return best;
}

std::string radio_ingress_text(const std::string& bands) {
    const bool several = bands.find(" and ") != std::string::npos;
    return format_text("inside the %s band%s: radio ingress?", bands.c_str(), several ? "s" : "");
}

std::string impulsive_station_text() {
    return std::string(kImpulsiveSources) + " near it?";
}

void add_source_hints(RecordReport& report) {
    std::vector<double> frequencies;
    for (const Interferer& interferer : report.interferers) {
        if (frequencies.size() < kCombCandidates) {
            frequencies.push_back(interferer.mhz);  // strongest first
        }
    }
    if (const std::vector<double> comb = longest_comb(frequencies); !comb.empty()) {
        SourceHint hint;
        hint.kind = HintKind::kComb;
        // the spacing from the run's ends: each end is within a line
        hint.fundamental_mhz = (comb.back() - comb.front()) / static_cast<double>(comb.size() - 1);
        hint.lines_mhz = comb;
        hint.text = format_text(
            "comb every %.3f MHz (%zu lines, %.4f-%.4f MHz): a switching power supply or motor "
            "drive?",
            hint.fundamental_mhz, comb.size(), comb.front(), comb.back());
        report.hints.push_back(std::move(hint));
    }
    for (Interferer& interferer : report.interferers) {
        interferer.radio_band = radio_bands_at(interferer.mhz);
        if (interferer.radio_band.empty()) {
            continue;
        }
        SourceHint hint;
        hint.kind = HintKind::kRadio;
        hint.lines_mhz = {interferer.mhz};
        hint.text =
            format_text("%.4f MHz ", interferer.mhz) + radio_ingress_text(interferer.radio_band);
        report.hints.push_back(std::move(hint));
    }
    const BlockFindings& blocks = report.block_findings;
    if (!blocks.burst_blocks.empty()) {
        SourceHint hint;
        hint.kind = HintKind::kImpulsive;
        // the counts are in the record's own line
        hint.text = std::string("impulsive: ") + kImpulsiveSources + "?";
        report.hints.push_back(std::move(hint));
    }
}
