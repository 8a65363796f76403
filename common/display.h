// Whether a program started from here can draw in a window.
#pragma once

// True on Windows; elsewhere only when an X or Wayland display is named
// (DISPLAY or WAYLAND_DISPLAY): without one, gnuplot's screen terminals
// have nowhere to draw.
bool display_available();
