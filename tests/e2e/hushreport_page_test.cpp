// The visit page (hushreport --html) as a technician's browser shows it:
// the built-in network's page loaded in headless Chromium without an error,
// its verdicts in the rendered text, a screenshot that shows something, the
// pages its print gives; a hostile visit's texts shown as text; valid HTML;
// written by the rules of the tools' output files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "tool_test.h"
#ifdef HPNA_PNG_PIXELS
#include "png_pixels.h"
#endif

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kTidy = "/usr/bin/tidy";
constexpr const char* kGnuplot = "/usr/bin/gnuplot";
// what the page of the built-in network (seven stations) stays under
constexpr std::size_t kBuiltInPageBound = 1 << 20;

// Whether text holds part (a page is too long to show when it does not).
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class VisitPage : public ToolTest {
protected:
    ToolRun report(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }

    // The built-in network measured into the test's directory; the
    // verdict of each station, by MAC, as JSON reports it.
    std::map<std::string, std::string> measure_built_in_network() {
        const ToolRun run = hushmeter({"-n", "-p"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const ToolRun doc = report({"--json", "."});
        EXPECT_EQ(doc.exit_code, 1) << doc.err;  // stations fail
        std::map<std::string, std::string> verdicts;
        const json parsed = json::parse(doc.out);
        for (const json& record : parsed["records"]) {
            verdicts[record["mac"]] = record["verdict"];
        }
        return verdicts;
    }

    // Headless Chromium on the test's directory's file name with args;
    // the browser's own files in the test's directory.
    ToolRun browser(const std::vector<std::string>& args) const {
        ToolCall call;
        call.program = kChromium;
        call.args = {"--headless",
                     "--no-sandbox",  // root has no sandbox
                     "--disable-gpu",
                     "--no-first-run",
                     "--user-data-dir=" + (dir_ / "browser-home/profile").string(),
                     "--enable-logging=stderr",
                     "--v=0"};
        call.args.insert(call.args.end(), args.begin(), args.end());
        call.env["HOME"] = (dir_ / "browser-home").string();
        call.directory = dir_.string();
        call.timeout_seconds = 180;
        return run_tool(call);
    }

    // Why Chromium cannot be tried here, or "" when it can: it is
    // installed and renders a page of its own.
    std::string browser_missing() const {
        if (!fs::exists(kChromium)) {
            return "chromium is not installed (scripts/install-deps installs it for the tests)";
        }
        const fs::path page = dir_ / "browser-home/probe.html";
        write_bytes(page, "<!DOCTYPE html><title>probe</title><p>probe-text</p>");
        const ToolRun probe = browser({"--dump-dom", "file://" + page.string()});
        if (probe.exit_code != 0 || probe.out.find("probe-text") == std::string::npos) {
            return "chromium cannot run here: " + probe.err.substr(0, 2000);
        }
        return {};
    }

    // The page loaded in the browser: its DOM as rendered; a failure when
    // the browser failed or logged a console message (the page's own
    // content rules refusing something included).
    std::string rendered(const fs::path& page) const {
        const ToolRun run = browser({"--dump-dom", "file://" + page.string()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_THAT(run.err, Not(HasSubstr("CONSOLE"))) << run.err;
        return run.out;
    }
};

// What is in the page itself: no script, nothing it would load from
// elsewhere (every picture inside it), every style inside it.
void expect_self_contained(const std::string& page) {
    for (const char* outside :
         {"<script", "href=\"", "url(", "@import", "<link", "<iframe", "<object", "<embed"}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
    for (std::size_t at = page.find("src=\""); at != std::string::npos;
         at = page.find("src=\"", at + 1)) {
        EXPECT_EQ(page.compare(at, 21, "src=\"data:image/svg+x"), 0) << page.substr(at, 60);
    }
}

void expect_valid_html(const fs::path& page) {
    if (!fs::exists(kTidy)) {
        std::cout << "tidy is not installed: the page's HTML is not checked with it "
                     "(scripts/install-deps installs it for the tests)\n";
        return;
    }
    ToolCall call;
    call.program = kTidy;
    call.args = {"-errors", "-quiet", page.string()};
    const ToolRun tidy = run_tool(call);
    EXPECT_EQ(tidy.exit_code, 0) << tidy.err << tidy.out;
}

// The pages of a PDF that Chromium printed (each page object once).
int pdf_pages(const std::string& pdf) {
    const std::regex page(R"(/Type\s*/Page[^s])");
    return static_cast<int>(
        std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

TEST_F(VisitPage, BuiltInNetworkInChromium) {
    if (!fs::exists(kGnuplot)) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    if (const std::string missing = browser_missing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const std::map<std::string, std::string> verdicts = measure_built_in_network();
    ASSERT_EQ(verdicts.size(), 7u);
    use_real_gnuplot();
    const ToolRun made = report({"--html", "visit page.html", "."});
    EXPECT_EQ(made.exit_code, 1) << made.err;    // stations fail
    EXPECT_THAT(made.out, HasSubstr("MARGIN"));  // the table on standard output all the same
    const fs::path page = dir_ / "visit page.html";
    const std::string html = read_text(page);
    EXPECT_LT(html.size(), kBuiltInPageBound);
    expect_self_contained(html);
    expect_valid_html(page);

    // the rendered page: every station's verdict in the table, and the
    // counts of the summary
    const std::string dom = rendered(page);
    int attention = 0;
    int passing = 0;
    for (const auto& [mac, verdict] : verdicts) {
        EXPECT_TRUE(std::regex_search(
            dom, std::regex("<td class=\"mac\">" + mac + "</td>.*<span class=\"verdict v-" +
                            verdict + "\">" + verdict + "</span></td></tr>")))
            << mac << " " << verdict;
        attention += verdict == "FAIL" || verdict == "MARGINAL" ? 1 : 0;
        passing += verdict == "PASS" ? 1 : 0;
    }
    for (const std::string& part : {"7 stations: " + std::to_string(passing) + " ",
                                    std::string("time unknown"), std::string("What to do first")}) {
        EXPECT_TRUE(holds(dom, part)) << part;
    }
    // the summary comes first, then the table, then the stations
    EXPECT_LT(dom.find("id=\"summary\""), dom.find("id=\"verdicts\""));
    EXPECT_LT(dom.find("id=\"verdicts\""), dom.find("class=\"station\""));

    // a screenshot shows the page: mostly white, with text, pictures and
    // the red of a FAIL
    const ToolRun shot = browser({"--screenshot=" + (dir_ / "shot.png").string(),
                                  "--window-size=1000,1400", "file://" + page.string()});
    ASSERT_EQ(shot.exit_code, 0) << shot.err;
#ifdef HPNA_PNG_PIXELS
    const std::optional<PngPixels> pixels = read_png_pixels(read_text(dir_ / "shot.png"));
    ASSERT_TRUE(pixels.has_value());
    std::size_t drawn = 0;
    std::size_t red = 0;
    for (std::size_t i = 0; i + 2 < pixels->rgb.size(); i += 3) {
        const int r = pixels->rgb[i];
        const int g = pixels->rgb[i + 1];
        const int b = pixels->rgb[i + 2];
        drawn += r + g + b < 3 * 235 ? 1 : 0;
        red += r > 150 && g < 60 && b < 60 ? 1 : 0;
    }
    const std::size_t total = pixels->rgb.size() / 3;
    EXPECT_GT(drawn, total / 50) << "the screenshot is blank";
    EXPECT_LT(drawn, total / 2) << "the screenshot is dark";
    EXPECT_GT(red, 50u) << "no FAIL shows";
#else
    std::cout << "no zlib: the screenshot's pixels are not looked at\n";
    EXPECT_GT(fs::file_size(dir_ / "shot.png"), 10000u);
#endif

    // print: the summary and the table on the first page, each station that
    // needs attention on one of its own, the passing ones on the last
    const ToolRun print = browser({"--print-to-pdf=" + (dir_ / "page.pdf").string(),
                                   "--no-pdf-header-footer", "file://" + page.string()});
    ASSERT_EQ(print.exit_code, 0) << print.err;
    EXPECT_EQ(pdf_pages(read_text(dir_ / "page.pdf")), 1 + attention + (passing > 0 ? 1 : 0));
}

// MACs and file names full of markup reach the page as text: no element
// of theirs, no script, valid HTML, and the browser shows them as written.
TEST_F(VisitPage, HostileVisitRendersAsText) {
    const ToolRun run = hushmeter({"-n", "-p"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string mac = "</script><b>&amp;\"x'<i>";
    const std::string name = "<script>&amp;\"x'<img src=x onerror=alert(1)>";
    for (const std::string& kind : {std::string("spectrum"), std::string("samples")}) {
        std::string text = read_text(dir_ / (kind + "_00-0E-5C-00-00-10"));
        const std::size_t at = text.find("mac=");
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 4, end - at - 4, mac);
        write_bytes(dir_ / "hostile" / (kind + "_" + name), text);
    }
    use_real_gnuplot();
    const ToolRun made = report({"--html", "hostile.html", "hostile"});
    EXPECT_EQ(made.exit_code, fs::exists(kGnuplot) ? 1 : 2) << made.err;
    const std::string html = read_text(dir_ / "hostile.html");
    expect_self_contained(html);
    expect_valid_html(dir_ / "hostile.html");
    for (const char* markup : {"</script>", "<b>", "<i>", "<img src=x"}) {
        EXPECT_EQ(html.find(markup), std::string::npos) << markup;
    }
    EXPECT_NE(html.find("&lt;/script&gt;&lt;b&gt;&amp;amp;&quot;x&#39;&lt;i&gt;"),
              std::string::npos);
    EXPECT_NE(html.find("hostile/spectrum_&lt;script&gt;&amp;amp;&quot;x&#39;&lt;img src=x"),
              std::string::npos);

    if (const std::string missing = browser_missing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    // as the browser sees it: the texts as text nodes (serialized with
    // their markup escaped), no element of theirs
    const std::string dom = rendered(dir_ / "hostile.html");
    EXPECT_NE(dom.find("&lt;/script&gt;&lt;b&gt;&amp;amp;\"x'&lt;i&gt;"), std::string::npos);
    for (const char* element : {"<b>", "<i>", "<img src=\"x\"", "<script"}) {
        EXPECT_EQ(dom.find(element), std::string::npos) << element;
    }
}

// The page is written as the report's other files: whole or not at all,
// no planted link followed, a clear message and 2 when it cannot be.
TEST_F(VisitPage, WrittenByTheOutputFileRules) {
    const ToolRun run = hushmeter({"-n", "-p"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    use_real_gnuplot();
    // an old page is replaced whole
    write_bytes(dir_ / "page.html", "an old page\n");
    EXPECT_EQ(report({"--html", "page.html", "."}).exit_code, fs::exists(kGnuplot) ? 1 : 2);
    EXPECT_TRUE(read_text(dir_ / "page.html").ends_with("</html>\n"));
    EXPECT_EQ(read_text(dir_ / "page.html").rfind("<!DOCTYPE html>", 0), 0u);

    struct Case {
        std::string target;
        std::string message;
    };
    fs::create_directories(dir_ / "a directory");
    for (const Case& c : std::vector<Case>{
             {"a directory", "the page a directory cannot be written: it is a directory"},
             {"missing/page.html", "the page missing/page.html cannot be written"},
         }) {
        const ToolRun bad = report({"--html", c.target, "."});
        EXPECT_EQ(bad.exit_code, 2) << c.target;
        EXPECT_THAT(bad.err, HasSubstr(c.message)) << c.target;
        EXPECT_THAT(bad.out, HasSubstr("MARGIN")) << c.target;  // the report itself is out
    }

    // a full disk (a file size limit): the page is not cut off, the old one
    // stays as it was
    const std::string whole = read_text(dir_ / "page.html");
    file_size_limit_ = 100000;
    const ToolRun full = report({"--html", "page.html", "."});
    file_size_limit_.reset();
    EXPECT_EQ(full.exit_code, 2);
    EXPECT_THAT(full.err, HasSubstr("the page page.html cannot be written"));
    EXPECT_TRUE(read_text(dir_ / "page.html") == whole) << "the old page was changed";

    // without gnuplot the page is written, says that its pictures are
    // missing, and the run says so with 2
    extra_env_["PATH"] = "";
    const ToolRun no_gnuplot = report({"--html", "bare.html", "."});
    EXPECT_EQ(no_gnuplot.exit_code, 2);
    EXPECT_THAT(no_gnuplot.err, HasSubstr("gnuplot could not be started"));
    EXPECT_TRUE(holds(read_text(dir_ / "bare.html"), "No picture: gnuplot could not draw"));

    // a link another user planted in a sticky directory is not followed
    if (::geteuid() != 0) {
        return;  // the link cannot be given to another user
    }
    write_bytes(dir_ / "outside/precious", "precious\n");
    fs::create_directories(dir_ / "shared");
    ASSERT_EQ(::chmod((dir_ / "shared").c_str(), 01777), 0);
    fs::create_symlink(dir_ / "outside/precious", dir_ / "shared/page.html");
    ASSERT_EQ(::lchown((dir_ / "shared/page.html").c_str(), 1, 1), 0);  // daemon's
    const ToolRun planted = report({"--html", "shared/page.html", "."});
    EXPECT_EQ(planted.exit_code, 2);
    EXPECT_THAT(planted.err, HasSubstr("the page shared/page.html cannot be written"));
    EXPECT_EQ(read_text(dir_ / "outside/precious"), "precious\n");
}

// Two visits compared: the station whose interferers went now passes, the
// one measured only before says so; both visits' verdicts in the browser.
TEST_F(VisitPage, ComparePageInChromium) {
    const ToolRun run = hushmeter({"-n", "-p"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // after: station 10 as clean as station 24, station 22 not measured
    fs::create_directories(dir_ / "before");
    for (const std::string& kind : {std::string("spectrum"), std::string("samples")}) {
        for (const char* mac : {"01", "21", "23", "24", "25"}) {
            const std::string name = kind + "_00-0E-5C-00-00-" + mac;
            write_bytes(dir_ / "after" / name, read_text(dir_ / name));
            fs::rename(dir_ / name, dir_ / "before" / name);
        }
        std::string clean = read_text(dir_ / "after" / (kind + "_00-0E-5C-00-00-24"));
        clean.replace(clean.find("mac=00:0e:5c:00:00:24"), 21, "mac=00:0e:5c:00:00:10");
        write_bytes(dir_ / "after" / (kind + "_00-0E-5C-00-00-10"), clean);
        for (const char* mac : {"10", "22"}) {
            const std::string name = kind + "_00-0E-5C-00-00-" + mac;
            fs::rename(dir_ / name, dir_ / "before" / name);
        }
    }
    use_real_gnuplot();
    const ToolRun made = report({"--compare", "before", "after", "--html", "compare.html"});
    EXPECT_EQ(made.exit_code, fs::exists(kGnuplot) ? 1 : 2) << made.err;  // stations still fail
    const std::string html = read_text(dir_ / "compare.html");
    expect_self_contained(html);
    expect_valid_html(dir_ / "compare.html");
    for (const char* part :
         {"7 stations: 1 better, 0 worse, 5 the same, 1 on one visit only; after: 2 PASS, 1 "
          "MARGINAL, 3 FAIL; 3 interferers gone, 0 new",
          "<tr><td class=\"mac\">00:0e:5c:00:00:10</td><td><span class=\"verdict "
          "v-FAIL\">FAIL</span> -25.2 dB</td><td><span class=\"verdict v-PASS\">PASS</span>",
          "<tr><td class=\"mac\">00:0e:5c:00:00:22</td><td><span class=\"verdict "
          "v-PASS\">PASS</span> 8.0 dB</td><td>not measured</td>"}) {
        EXPECT_TRUE(holds(html, part)) << part;
    }
    if (fs::exists(kGnuplot)) {
        // a picture of both visits for each station measured on both
        std::size_t pictures = 0;
        for (std::size_t at = html.find("<img "); at != std::string::npos;
             at = html.find("<img ", at + 1)) {
            ++pictures;
        }
        EXPECT_EQ(pictures, 6u);
    }
    if (const std::string missing = browser_missing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const std::string dom = rendered(dir_ / "compare.html");
    EXPECT_TRUE(holds(dom, "Before and after"));
    EXPECT_TRUE(holds(dom, "not measured"));
}

TEST_F(VisitPage, BadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {{"--html"}, "--html needs a value"},
             {{"--html", "", "."}, "--html needs the name of a file to write"},
             {{"--html", "-", "."}, "--html needs the name of a file to write"},
             {{"--html", "p.html", "--compare", "a"},
              "--compare needs exactly two paths, BEFORE and AFTER"},
         }) {
        const ToolRun bad = report(c.args);
        EXPECT_EQ(bad.exit_code, 2) << c.message;
        EXPECT_THAT(bad.err, HasSubstr(c.message));
        EXPECT_FALSE(fs::exists(dir_ / "p.html"));
    }
}

}  // namespace
