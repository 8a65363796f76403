// Whether a picture gnuplot drew is whole, and its placing by the rules of
// the tools' output files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gnuplot_picture.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; binary mode keeps line ends exactly as stored, which the
// Windows check below needs in order to see CR LF.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
// The explicit length of 12 is needed because the text begins with NUL bytes; built from the
// literal alone, the string would stop at the first NUL and be empty.
const std::string kPngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);

class Pictures : public ::testing::Test {
protected:
    // Each test gets its own directory, named after the test. It is cleared first, so files left
    // by an interrupted earlier run cannot change a result.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("gnuplot_picture_test." +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes the bytes to a file of that name in dir_ and returns its path. An ofstream truncates,
    // so writing the name "p" again in the loop replaces the earlier content.
    std::string put(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    fs::path dir_;
};

TEST_F(Pictures, WholeOnlyWithTheFormatsEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
    };
    // A picture counts as whole only with both its format's start and its end. The last case ends
    // in the GIF trailer byte but has no GIF header, and a signature or header alone is not enough
    // either.
    const Case cases[] = {
        {"gif with trailer", "GIF89a" + std::string(100, 'x') + "\x3b", true},
        {"gif87 with trailer", "GIF87a" + std::string(10, 'x') + "\x3b", true},
        {"gif cut off", "GIF89a" + std::string(100, 'x'), false},
        {"gif header only", "GIF89a", false},
        {"png with IEND", kPngSignature + std::string(40, 'p') + kPngEnd, true},
        {"png cut off", kPngSignature + std::string(40, 'p') + kPngEnd.substr(0, 8), false},
        {"png signature only", kPngSignature, false},
        {"empty", "", false},
        {"text ending in a semicolon", "not a picture;", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole_picture(put("p", c.bytes)), c.whole) << c.name;
    }
    // A file that does not exist is reported as not whole, not as an error.
    EXPECT_FALSE(whole_picture((dir_ / "missing").string()));
}

TEST_F(Pictures, PlacedWholeOrNotAtAll) {
    const std::string gif = "GIF89a" + std::string(300, 'g') + "\x3b";
    std::string problem;
    put("old.gif", "an older picture");
    EXPECT_EQ(place_picture(put("cut", "GIF89a" + std::string(300, 'g')),
                            (dir_ / "old.gif").string(), problem),
              PicturePlacing::kNotWhole);
    // A refused placing leaves the earlier picture at the target untouched.
    EXPECT_EQ(read_text(dir_ / "old.gif"), "an older picture");
    EXPECT_EQ(place_picture(put("drawn", gif), (dir_ / "old.gif").string(), problem),
              PicturePlacing::kPlaced);
    EXPECT_EQ(read_text(dir_ / "old.gif"), gif);
    EXPECT_EQ(place_picture(put("drawn", gif), (dir_ / "no/such/dir.gif").string(), problem),
              PicturePlacing::kNotWritten);
    // Only the kNotWritten outcome is checked for filling problem with a reason.
    EXPECT_FALSE(problem.empty());
}

TEST_F(Pictures, WorkspaceIsPrivateAndGoesAway) {
    std::string path;
    {
        PictureWorkspace workspace;
        std::string problem;
        ASSERT_TRUE(workspace.create(problem)) << problem;
        ASSERT_TRUE(workspace.write("script.gp", "plot x\n"));
        // The workspace directory is the parent of any file path the workspace hands out.
        path = fs::path(workspace.file("script.gp")).parent_path().string();
#ifdef _WIN32
        // no POSIX modes there; scripts are text files with CR LF line ends
        EXPECT_EQ(read_text(workspace.file("script.gp")), "plot x\r\n");
#else
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);
        EXPECT_EQ(read_text(workspace.file("script.gp")), "plot x\n");
#endif
        EXPECT_TRUE(gnuplot_readable_name(workspace.file("picture.gif")));
    }
    // Leaving the scope destroys the workspace, and with it the directory and everything written
    // into it.
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
