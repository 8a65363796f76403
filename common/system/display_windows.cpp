#include "display.h"

bool display_available() {
    return true;  // a console program's gnuplot opens its windows on the desktop
}

ScreenGnuplot screen_gnuplot() {
    return ScreenGnuplot::kScreen;  // gnuplot.exe draws in windows
}
