// Whether the report colours its verdicts: only on a terminal, and only
// where the user has not asked for plain text (NO_COLOR set and not empty,
// as no-color.org asks, or TERM=dumb).
#pragma once

// The decision itself, from what the process finds: whether standard
// output is a terminal and the values of NO_COLOR and TERM (null: unset).
bool colours_wanted(bool terminal, const char* no_color, const char* term);

// The decision for this process's standard output and environment.
bool standard_output_wants_colours();
