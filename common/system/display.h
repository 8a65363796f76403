// Whether a program started from here can draw in a window.
#pragma once

// True on Windows; elsewhere only when an X or Wayland display is named
// (DISPLAY or WAYLAND_DISPLAY): without one, gnuplot's screen terminals
// have nowhere to draw.
bool display_available();

// What gnuplot the search path gives, as far as drawing on the screen goes.
enum class ScreenGnuplot {
    kMissing,   // no gnuplot on the search path
    kScreen,    // a gnuplot that may open a window
    kNoScreen,  // Debian's gnuplot-nox, which has no screen terminal
};

// Looks gnuplot up on the search path (PATH) without running it: the
// program that "gnuplot" resolves to (through Debian's alternatives link) is
// gnuplot-nox when the installed build has no screen terminal. Windows
// answers kScreen.
ScreenGnuplot screen_gnuplot();
