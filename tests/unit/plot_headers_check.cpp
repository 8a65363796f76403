// The scripts and the replot draw saved measurements: their headers bring
// no device code with them (the device library's header is linkapi.h).
// A compile-time check: this file does not build when they do.
#include "plot_scripts.h"
#include "replot.h"

#ifdef LINKAPI_LINKAPI_H
#error "plot_scripts.h or replot.h includes linkapi.h"
#endif
