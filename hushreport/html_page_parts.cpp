/*
 * Builds the HTML pieces that every report page shares. page_head opens the document (doctype, a
 * Content-Security-Policy, the title, the inline style, the visit's header) and leaves main open.
 * page_tail closes main, adds the footer and ends the document, so a page is page_head, its
 * content, then page_tail. verdict_badge ties each verdict to a colour rule of kStyle, and
 * picture_figure puts an SVG picture into the page as a base64 data: address, the only kind of
 * image the policy admits.
 */
#include "html_page_parts.h"

#include "html_text.h"
#include "text_format.h"
#include "version_text.h"

namespace {

// The page's style: a screen layout, and one for print on A4 or Letter
// (the browser's paper: margins that fit both), each station that needs
// attention on a page of its own.
const char* const kStyle = R"(
:root { --pass: #1d7a34; --marginal: #a86500; --fail: #b3141c; --other: #7a2a8c; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 15px;
  line-height: 1.4; color: #1b1b1b; background: #fff; margin: 0 auto; padding: 1.5em;
  max-width: 68em; }
h1 { font-size: 1.6em; margin: 0 0 0.3em; }
h2 { font-size: 1.25em; margin: 1.4em 0 0.4em; border-bottom: 2px solid #d6d6d6; }
h3 { font-size: 1.05em; margin: 1em 0 0.3em; }
dl.visit { display: grid; grid-template-columns: max-content 1fr; gap: 0.1em 1em; margin: 0; }
dl.visit dt { font-weight: bold; }
dl.visit dd { margin: 0; }
.counts { font-size: 1.15em; }
.verdict { font-weight: bold; padding: 0 0.3em; border-radius: 3px; color: #fff;
  white-space: nowrap; }
.v-PASS { background: var(--pass); }
.v-MARGINAL { background: var(--marginal); }
.v-FAIL { background: var(--fail); }
.v-other { background: var(--other); }
table { border-collapse: collapse; width: 100%; font-size: 0.85em; }
th, td { border: 1px solid #c8c8c8; padding: 0.2em 0.4em; text-align: left; vertical-align: top; }
th { background: #eef1f5; }
td.number { text-align: right; white-space: nowrap; }
td.mac { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; white-space: nowrap; }
figure { margin: 0.6em 0; }
figure img { width: 100%; height: auto; border: 1px solid #e0e0e0; }
.note { color: #555; }
.missing { color: var(--fail); }
details summary { cursor: pointer; font-weight: bold; }
.watermark { position: fixed; top: 40%; left: 0; width: 100%; text-align: center;
  font-size: 7em; font-weight: bold; color: rgba(179, 20, 28, 0.13); transform: rotate(-30deg);
  pointer-events: none; z-index: 10; }
footer { margin-top: 2em; font-size: 0.8em; color: #555; }
@page { margin: 12mm; }
@media print {
  body { font-size: 9pt; line-height: 1.3; padding: 0; max-width: none; }
  h1 { font-size: 1.4em; }
  h2 { margin: 0.8em 0 0.3em; }
  table { font-size: 0.9em; }
  section.station, section#passing { break-before: page; }
  h2, h3 { break-after: avoid; }
  tr, figure, li { break-inside: avoid; }
  figure img { max-height: 105mm; width: auto; max-width: 100%; }
  details > summary { display: none; }
  .watermark { position: fixed; top: 45%; }
}
)";

// The class names match the .v-PASS, .v-MARGINAL, .v-FAIL and .v-other rules of kStyle, so a name
// changed here must change there too; any other verdict, such as Verdict::kIncomplete, falls to
// v-other.
const char* verdict_class(Verdict verdict) {
    switch (verdict) {
        case Verdict::kPass:
            return "v-PASS";
        case Verdict::kMarginal:
            return "v-MARGINAL";
        case Verdict::kFail:
            return "v-FAIL";
        default:
            return "v-other";
    }
}

// What a field of the header says, or what stands for it when empty.
std::string field(const std::string& value, const char* none) {
    // An empty value shows the placeholder, a literal of this file, in the grey note style; a
    // given value came from a file or the command line and is escaped.
    return value.empty() ? format_text("<span class=\"note\">%s</span>", none) : html_text(value);
}

std::string header_html(const VisitHeader& visit) {
    std::string html;
    // The watermark is fixed and turned, and pointer-events: none keeps it from taking clicks; it
    // is hidden from screen readers, so the paragraph below says the same in words.
    if (visit.simulated) {
        html += "<div class=\"watermark\" aria-hidden=\"true\">SIMULATED</div>\n";
    }
    html += "<header>\n<h1>HPNA noise report</h1>\n";
    if (visit.simulated) {
        html +=
            "<p class=\"missing\"><strong>SIMULATED:</strong> records of this visit come from the "
            "simulated network, not from a customer's wiring.</p>\n";
    }
    html += "<dl class=\"visit\">\n";
    html += "<dt>Site</dt><dd>" + field(visit.site, "none given") + "</dd>\n";
    html += "<dt>Technician</dt><dd>" + field(visit.technician, "none given") + "</dd>\n";
    html += "<dt>Time</dt><dd>" + field(visit.time, "time unknown") + "</dd>\n";
    html += format_text("<dt>Tools</dt><dd>hushreport (hpna-tools) %s</dd>\n",
                        html_text(package_version()).c_str());
    html += "<dt>Device library</dt><dd>" + field(visit.device_library, "unknown") + "</dd>\n";
    return html + "</dl>\n</header>\n";
}

}  // namespace

std::string page_head(const VisitHeader& visit) {
    std::string title = "HPNA noise report";
    // The site is added raw and the whole title is escaped once below, so it is not escaped twice.
    if (!visit.site.empty()) {
        title += ": " + visit.site;
    }
    // The policy admits images only from data: addresses and styles only inline: an outside
    // stylesheet, image or font added to the page would be refused, so each must be inlined as
    // kStyle and picture_figure do.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           // the browser itself holds the page to its rules: no script, nothing from outside
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "img-src data:; style-src 'unsafe-inline'\">\n"
           "<title>" +
           html_text(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" +
           header_html(visit) + "<main>\n";
}

std::string page_tail() {
    return "</main>\n" +
           format_text("<footer>Made by hushreport (hpna-tools) %s.</footer>\n",
                       html_text(package_version()).c_str()) +
           "</body>\n</html>\n";
}

// The shared verdict rule gives the white bold pill, and the second class gives its colour.
std::string verdict_badge(Verdict verdict) {
    return format_text("<span class=\"verdict %s\">%s</span>", verdict_class(verdict),
                       verdict_name(verdict));
}

// Any number above 0 is appended: ("a.csv", 2) gives "a.csv#2", while ("a.csv", 0) gives "a.csv".
// The result is not escaped.
std::string record_name(const std::string& file, int number) {
    return number > 0 ? file + "#" + std::to_string(number) : file;
}

std::string picture_figure(const std::string& svg, const std::string& mac,
                           const std::string& problem) {
    if (svg.empty()) {
        // An empty problem gives a generic reason, so the sentence never reads "No picture: ."
        const std::string why = problem.empty() ? "it could not be drawn" : problem;
        return "<p class=\"missing\">No picture: " + html_text(why) + ".</p>\n";
    }
    // The base64 alphabet holds no quote, ampersand or angle bracket, so the encoded SVG stands
    // unescaped inside the quoted src; the MAC goes into alt and is escaped.
    return "<figure><img alt=\"The spectrum of " + html_text(mac) +
           " with the mask\" src=\"data:image/svg+xml;base64," + base64_text(svg) +
           "\"></figure>\n";
}
