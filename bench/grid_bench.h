#pragma once

namespace bench {

// Measures the timetable grid on one large route: the reload of the grid
// model and the painting of one window-sized viewport, each beside a plain
// pass over the same stops, and prints the figures. Needs a QApplication
// (an offscreen one will do).
void run_grid_benchmark(bool quick);

} // namespace bench
