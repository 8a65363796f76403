// The pieces that every page of the report shares (html_page.h): its
// head with the style, the visit's header, the verdicts as badges, a
// picture inside the page, its end.
#pragma once

#include <string>

#include "record_report.h"
#include "visit_header.h"

// From the doctype to the visit's header, the page's main part opened.
std::string page_head(const VisitHeader& visit);
// The main part closed, the footer, the end of the page.
std::string page_tail();

// "<span class=...>FAIL</span>"
std::string verdict_badge(Verdict verdict);

// "file#2", or the file alone for a file that gave no record.
std::string record_name(const std::string& file, int number);

// A station's picture (SVG text) inside the page as an image; where there
// is none, what problem says.
std::string picture_figure(const std::string& svg, const std::string& mac,
                           const std::string& problem);
