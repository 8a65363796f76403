// The visit page (html_page.h) from stations of known content: the summary
// first with the counts and what to do first, a section per station that
// needs attention, the passing ones folded, the visit's header, and every
// text of a file or of the visit escaped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare_page.h"
#include "html_page.h"
#include "html_text.h"
#include "known_noise.h"
#include "known_station_report.h"
#include "network_interferers.h"
#include "visit_advice.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Markup characters become entities. Control bytes and bytes that are no valid UTF-8 become \xHH,
// while valid UTF-8 passes through unchanged. "&amp;" is escaped again, so no entity in the input
// survives as one.
TEST(HtmlText, EscapesMarkupQuotesAndControls) {
    struct Case {
        std::string text;
        std::string html;
    };
    for (const Case& c : std::vector<Case>{
             {"00:0e:5c:00:00:10", "00:0e:5c:00:00:10"},
             {"a<b>c", "a&lt;b&gt;c"},
             {"&amp;", "&amp;amp;"},
             {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
             {"</script><script>", "&lt;/script&gt;&lt;script&gt;"},
             {"line\nbreak\x1b[31m", "line\\x0Abreak\\x1B[31m"},
             {"Z\xc3\xbcrich", "Z\xc3\xbcrich"},  // UTF-8 stays
             {"\xff<", "\\xFF&lt;"},              // a byte that is no UTF-8 does not
         }) {
        EXPECT_EQ(html_text(c.text), c.html) << c.text;
    }
}

TEST(HtmlText, Base64AsRfc4648) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // One byte left over gives two "=" of padding and two bytes give one. The last case, built
    // with an explicit length because it holds a NUL, checks that NUL and high bytes are encoded
    // too.
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"f", "Zg=="},
                                           {"fo", "Zm8="},
                                           {"foo", "Zm9v"},
                                           {"foob", "Zm9vYg=="},
                                           {"fooba", "Zm9vYmE="},
                                           {"foobar", "Zm9vYmFy"},
                                           {std::string("\0\xff\xfe", 3), "AP/+"}}) {
        EXPECT_EQ(base64_text(c.bytes), c.text) << c.bytes;
    }
}

// A station of known content: tones (MHz at the converter, dBm/Hz) in
// every block.
KnownStation station_of(std::string mac, uint32_t seed,
                        std::vector<std::pair<double, double>> tones) {
    KnownStation station;
    station.mac = std::move(mac);
    station.seed = seed;
    station.blocks = 16;
    for (const auto& [mhz, level] : tones) {
        // Both lists are left empty, which puts the tone in every block.
        station.tones.push_back({mhz, level, {}, {}});
    }
    return station;
}

class HtmlPage : public testing::Test {
protected:
    // The stations judged, their network view in the page's content.
    void judge(const std::vector<KnownStation>& stations) {
        // If building the reports recorded a failure, the content is not built; the calling test
        // goes on.
        reports_ = known_station_reports(stations, set_);
        ASSERT_FALSE(HasFailure());
        // The pointers point into reports_, which is not changed afterwards, so they stay valid
        // for network_view.
        std::vector<const RecordReport*> speaking;
        for (const RecordReport& report : reports_) {
            add_page_record(content_.records, report);
            speaking.push_back(&report);
        }
        content_.network = network_view(speaking);
        content_.pictures.assign(speaking.size(), "<svg>a picture</svg>");
    }

    // A visit: a carrier far over the mask at two stations, one of its own
    // at a third, and a fourth that passes.
    void judge_visit(const std::string& local_mac = kLocal) {
        // Two stations share a carrier at 13.5 MHz, so the network view calls it common. The third
        // station's 20.25 MHz tone is its own, at the MAC the test chooses.
        judge({station_of(kCommonA, 1, {{13.5, -125}}), station_of(kCommonB, 2, {{13.5, -128}}),
               station_of(local_mac, 3, {{20.25, -135}}), station_of(kPassing, 4, {})});
    }

    static constexpr const char* kCommonA = "00:0e:5c:00:00:a1";
    static constexpr const char* kCommonB = "00:0e:5c:00:00:a2";
    static constexpr const char* kLocal = "00:0e:5c:00:00:b1";
    static constexpr const char* kPassing = "00:0e:5c:00:00:c1";

    MeasurementSet set_;
    std::vector<RecordReport> reports_;
    PageContent content_;
};

// The search resumes one character after each hit, so overlapping occurrences are counted: "aa"
// occurs 3 times in "aaaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(HtmlPage, SummaryFirstThenTableThenStationsNeedingAttention) {
    judge_visit();
    ASSERT_EQ(reports_[0].verdict, Verdict::kFail);
    ASSERT_EQ(reports_[1].verdict, Verdict::kFail);
    ASSERT_EQ(reports_[2].verdict, Verdict::kFail);
    ASSERT_EQ(reports_[3].verdict, Verdict::kPass);
    const std::string page = html_page(content_);
    // One PASS and three FAIL from judge_visit, and no record left unjudged.
    EXPECT_THAT(page, HasSubstr("<p class=\"counts\">4 stations: 1 <span class=\"verdict "
                                "v-PASS\">PASS</span>, 0 <span class=\"verdict "
                                "v-MARGINAL\">MARGINAL</span>, 3 <span class=\"verdict "
                                "v-FAIL\">FAIL</span>; 0 records or files not judged</p>"));
    // what to do first: where the common carrier enters, then the local one
    const std::size_t common = page.find("enters at 2 of 4 stations");
    const std::size_t local =
        page.find(std::string("near the outlet of ") + kLocal + ", and at its cable");
    ASSERT_NE(common, std::string::npos);
    ASSERT_NE(local, std::string::npos);
    EXPECT_LT(common, local);
    // The order of the page: summary, then the verdict table, then the station sections.
    EXPECT_LT(page.find("id=\"summary\""), page.find("id=\"verdicts\""));
    EXPECT_LT(page.find("id=\"verdicts\""), page.find("<section class=\"station\">"));
    // a section for each failing station, with its picture; the passing
    // one a line, its picture folded away
    EXPECT_EQ(count_of(page, "<section class=\"station\">"), 3u);
    // All four stations have a picture; the passing one is folded inside <details>.
    EXPECT_EQ(count_of(page, "<img "), 4u);
    EXPECT_THAT(page, HasSubstr(base64_text("<svg>a picture</svg>")));
    const std::size_t details = page.find("<details>");
    ASSERT_NE(details, std::string::npos);
    EXPECT_GT(page.find(std::string("<h3>") + kPassing + "</h3>"), details);
    EXPECT_THAT(page, HasSubstr("common: at 2 of 4 stations"));
    // Without the simulated flag there is no watermark, and with no visit time the page says the
    // time is unknown.
    EXPECT_THAT(page, Not(HasSubstr("SIMULATED")));
    EXPECT_THAT(page, HasSubstr("time unknown"));
}

TEST_F(HtmlPage, MissingPictureAndNothingToDo) {
    judge({station_of(kPassing, 4, {})});
    // An empty picture text together with a picture_problem gives the sentence naming the problem
    // instead of an <img>.
    content_.pictures[0].clear();
    content_.picture_problem = "gnuplot could not be started";
    const std::string page = html_page(content_);
    EXPECT_THAT(page, HasSubstr("No picture: gnuplot could not be started."));
    EXPECT_THAT(page, HasSubstr("<p>Nothing: no station fails or is marginal.</p>"));
    EXPECT_EQ(page.find("<img "), std::string::npos);
}

TEST_F(HtmlPage, SimulatedVisitCarriesTheWatermark) {
    judge_visit();
    // The simulated flag adds both the watermark and a sentence saying where the records came
    // from.
    content_.visit.simulated = true;
    const std::string page = html_page(content_);
    EXPECT_THAT(page, HasSubstr("<div class=\"watermark\" aria-hidden=\"true\">SIMULATED</div>"));
    EXPECT_THAT(page, HasSubstr("records of this visit come from the simulated network"));
}

// Whatever a visit's texts hold reaches the page as text.
TEST_F(HtmlPage, HostileTextsAreEscaped) {
    const std::string mac = "</script><b>&amp;\"x'<i>";
    // The markup-laden MAC is given to the local station, and the role map is keyed by that same
    // raw text.
    judge_visit(mac);
    content_.visit.site = "</title><script>alert(1)</script> & \"Sons\"";
    content_.visit.technician = "O'Brien <img src=x onerror=alert(1)>";
    content_.visit.time = "2026-12-13 10:00 <br>";
    content_.visit.device_library = "lib<style>*{display:none}</style>";
    content_.visit.roles[mac] = "<u>master</u>";
    // An incomplete visit adds the sentence that not every planned station was measured.
    content_.visit.complete = false;
    content_.skipped.push_back({"notes<b>.txt", "not a measurement file <i>", false});
    const std::string page = html_page(content_);
    for (const char* markup : {"<script", "</script>", "<b>", "<i>", "<u>", "<br>", "<img src",
                               "<style>*", "</title><"}) {
        EXPECT_EQ(page.find(markup), std::string::npos) << markup;
    }
    // Each hostile text appears escaped where it belongs: in the title, the header fields, the
    // station table cell, the picture's alt text and the list of skipped files.
    for (const char* text :
         {"<title>HPNA noise report: &lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt; &amp; "
          "&quot;Sons&quot;</title>",
          "O&#39;Brien &lt;img src=x onerror=alert(1)&gt;", "2026-12-13 10:00 &lt;br&gt;",
          "lib&lt;style&gt;*{display:none}&lt;/style&gt;",
          "<td class=\"mac\">&lt;/script&gt;&lt;b&gt;&amp;amp;&quot;x&#39;&lt;i&gt;</td>"
          "<td>&lt;u&gt;master&lt;/u&gt;</td>",
          "alt=\"The spectrum of &lt;/script&gt;",
          "notes&lt;b&gt;.txt: not a measurement file "
          "&lt;i&gt;",
          "Not every station planned was measured."}) {
        EXPECT_THAT(page, HasSubstr(text));
    }
}

TEST_F(HtmlPage, NotJudgedRecordsAreCountedAndListedUpToTheBound) {
    judge({station_of(kPassing, 4, {})});
    RecordReport broken;
    broken.file = "visit/spectrum_<x>";
    broken.verdict = Verdict::kIncomplete;
    broken.reason = "the file ends inside a record";
    // kPageNotJudged + 10 broken records follow the one judged station, so records exceeds
    // not_judged by exactly one.
    for (std::size_t i = 0; i < kPageNotJudged + 10; ++i) {
        broken.number = static_cast<int>(i + 1);
        add_page_record(content_.records, broken);
    }
    EXPECT_EQ(content_.records.records, static_cast<int>(kPageNotJudged) + 11);
    EXPECT_EQ(content_.records.not_judged, static_cast<int>(kPageNotJudged) + 10);
    const std::string page = html_page(content_);
    // The page lists exactly kPageNotJudged of them, each as the escaped file name followed by
    // '#', and sums up the 10 beyond the bound in one line.
    EXPECT_EQ(count_of(page, "visit/spectrum_&lt;x&gt;#"), kPageNotJudged);
    EXPECT_THAT(page, HasSubstr("<li>and 10 more: the table, JSON and CSV reports list them all"));
    // Since not_judged is kPageNotJudged + 10, "60" holds only while kPageNotJudged is 50.
    EXPECT_THAT(page, HasSubstr("; 60 records or files not judged</p>"));
    EXPECT_THAT(page, HasSubstr("Measure again where a record could not be judged"));
}

TEST_F(HtmlPage, NoStationJudged) {
    // With nothing judged, the page still has its counts line but no table body.
    const std::string page = html_page(content_);
    EXPECT_THAT(page, HasSubstr("<p>No station could be judged.</p>"));
    EXPECT_EQ(page.find("<tbody>"), std::string::npos);  // no empty table
    EXPECT_THAT(page, HasSubstr("0 stations: "));
}

// A station's section names its strongest kPageInterferers interferers and
// says how many more there are.
TEST_F(HtmlPage, StationSectionFitsItsPage) {
    std::vector<std::pair<double, double>> tones;
    for (int i = 0; i < 12; ++i) {
        // Twelve tones from 10.0 to 26.5 MHz, 1.5 MHz apart, falling from -130 to -141 dBm/Hz, so
        // the weakest ones are left out of the table.
        tones.emplace_back(10.0 + 1.5 * i, -130.0 - i);
    }
    judge({station_of(kLocal, 5, tones)});
    ASSERT_GT(reports_[0].interferers.size(), kPageInterferers);
    const std::string page = html_page(content_);
    const std::size_t table = page.find("<table class=\"interferers\">");
    ASSERT_NE(table, std::string::npos);
    const std::string rows = page.substr(table, page.find("</table>", table) - table);
    // kPageInterferers data rows plus the heading row.
    EXPECT_EQ(count_of(rows, "<tr>"), kPageInterferers + 1);  // with the heading
    EXPECT_THAT(page, HasSubstr(std::to_string(reports_[0].interferers.size() - kPageInterferers) +
                                " weaker interferer"));
}

// Two visits compared: one station better, one worse, one new; the page
// says so in its summary line and escapes the MAC as the visit page does.
TEST(ComparePage, SummaryLineAndSidesEscaped) {
    // The hostile MAC is used on both visits, so the two are matched as one station.
    const std::string hostile = "<b>&\"'</script>";
    MeasurementSet before_set;
    MeasurementSet after_set;
    const std::vector<RecordReport> before = known_station_reports(
        {station_of(hostile, 1, {{13.5, -125}}), station_of("00:0e:5c:00:00:b2", 2, {})},
        before_set);
    const std::vector<RecordReport> after = known_station_reports(
        {station_of(hostile, 3, {}), station_of("00:0e:5c:00:00:b2", 4, {{20.25, -128}}),
         station_of("00:0e:5c:00:00:b3", 5, {})},
        after_set);
    ComparePageContent content;
    // The hostile station improves because its tone is gone; b2 worsens with a new tone; b3 exists
    // only on the second visit. That gives 1 interferer gone, 1 new, and after the second visit 2
    // PASS and 1 FAIL.
    content.stations = compare_stations(before, after);
    ASSERT_EQ(content.stations.size(), 3u);
    EXPECT_EQ(compare_summary_text(content.stations),
              "3 stations: 1 better, 1 worse, 0 the same, 1 on one visit only; after: 2 PASS, 0 "
              "MARGINAL, 1 FAIL; 1 interferer gone, 1 new");
    const std::string page = html_compare_page(content);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("</script>"), std::string::npos);
    EXPECT_THAT(page, HasSubstr("<h2>&lt;b&gt;&amp;&quot;&#39;&lt;/script&gt;</h2>"));
    // The station measured only afterwards shows "not measured" on the earlier side.
    EXPECT_THAT(page, HasSubstr("<td>not measured</td><td><span class=\"verdict v-PASS\">"));
    EXPECT_EQ(count_of(page, "<section class=\"station\">"), 3u);
    // no picture was drawn for the two compared: each says why
    EXPECT_EQ(count_of(page, "No picture: it could not be drawn."), 2u);
}

}  // namespace
