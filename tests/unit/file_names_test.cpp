// The names of the measurement files: base names and per-station names.
#include <gtest/gtest.h>

#include "file_names.h"

namespace {

TEST(FileBaseName, CutsTheExtensionOfTheLastComponentOnly) {
    struct Case {
        const char* name;
        const char* base;
    };
    for (const Case& c : std::vector<Case>{
             {"samples.txt", "samples"},
             {"fd.x.txt", "fd.x"},
             {"samples", "samples"},
             {"", ""},
             {"run/s.txt", "run/s"},
             // a dot in a directory is no extension: the files stay in it
             {"my.results/samples", "my.results/samples"},
             {"my.results/samples.txt", "my.results/samples"},
             {"./samples", "./samples"},
             {"../data/spectrum", "../data/spectrum"},
             {"C:\\my.results\\spectrum", "C:\\my.results\\spectrum"},
             {"C:\\my.results\\spectrum.log", "C:\\my.results\\spectrum"},
             {"dir/.hidden", "dir/"},
             {"name.", "name"},
         }) {
        EXPECT_EQ(file_base_name(c.name), c.base) << c.name;
    }
}

TEST(StationFileName, AppendsTheMacInUpperCaseHex) {
    EXPECT_EQ(station_file_name("samples", MacAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}),
              "samples_00-1A-2B-3C-4D-5E");
    EXPECT_EQ(station_file_name("my.results/spectrum", MacAddress{0, 0x0e, 0x5c, 0, 0, 0x10}),
              "my.results/spectrum_00-0E-5C-00-00-10");
}

TEST(PictureName, LiesWhereItCanBeMade) {
    struct Case {
        const char* gif_directory;
        const char* plotted;
        const char* picture;
    };
    for (const Case& c : std::vector<Case>{
             {".", "spectrum.txt", "./spectrum.gif"},
             {"pics", "run.a.txt", "pics/run.a.gif"},
             {".", "samples", "./samples.gif"},
             // beside the data file in the current GIF directory
             {".", "results/f.txt", "./results/f.gif"},
             {".", "/home/tech/f.txt", "/home/tech/f.gif"},
             // in any other GIF directory by the last name only
             {"pics", "/home/tech/f.txt", "pics/f.gif"},
             {"pics", "results/f.txt", "pics/f.gif"},
             {"pics", "../x/f", "pics/f.gif"},
         }) {
        EXPECT_EQ(picture_name(c.gif_directory, c.plotted), c.picture) << c.plotted;
    }
}

}  // namespace
