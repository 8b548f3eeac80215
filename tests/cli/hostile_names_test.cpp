// Names and texts as a hostile file system, list or tagger would give them to pt4: control
// characters in file and list names, a password in a station's address, bidirectional controls
// in a title, a C1 control in JSON. Nothing reaches the terminal raw, and no password is shown.
#include "cli/support/pt4_run.h"
#include "cli/support/radio_server.h"
#include "input/support/tag_builder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pt4 {
namespace {

using namespace pt4::test;
namespace fs = std::filesystem;

Bytes Clip()
{
    std::ifstream in(std::string(PT4_TEST_DATA_DIR) + "/fixtures/layer3/l3_44k_joint_128.mp3",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("pt4-names-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    fs::path folder;
};

TEST_F(HostileNames, AreShownCleanedAndWithoutPasswords)
{
    const std::string controls = Write("tune\x1b[2J\x07\nend.mp3", Clip());
    const std::string missing = (folder / "gone\x1b]0;owned\x07.mp3").string();
    const std::string missingList = (folder / "gone\x1b[5m.m3u").string();
    const std::string station = "http://user:secret@127.0.0.1:" + std::to_string(UnusedPort()) + "/x.mp3";
    const std::string list =
        Write("stations.m3u", ToBytes("http://user:secret@127.0.0.1:9/a.mp3\nhttp://plain.example/b.mp3\n"));
    // U+202E (right-to-left override) and U+2067 (right-to-left isolate) in a title.
    const std::string bidi =
        Write("bidi.mp3", Concat({Id3v2Tag({Id3v24Frame("TIT2", Utf8Text({"abc\u202Edef\u2067ghi"}))},
                                           Id3v2Options().Version(4)),
                                  Clip()}));
    // U+009B, a terminal's one-character CSI, in a title.
    const std::string c1 = Write(
        "c1.mp3",
        Concat({Id3v2Tag({Id3v24Frame("TIT2", Utf8Text({"abc\u009b2Jdef"}))}, Id3v2Options().Version(4)),
                Clip()}));

    enum Where { Out, Err };
    const struct {
        const char* what;
        std::string args;
        Where where;
        std::string shown;    // must be there
        std::string notShown; // must not be anywhere
    } rows[] = {
        {"a file name's controls on info's first line", "info " + ShellWord(controls), Out,
         "tune\u241B[2J\u2407\u240Aend.mp3", "\x1b"},
        {"a missing file's name in info's error line", "info " + ShellWord(missing), Err,
         "gone\u241B]0;owned\u2407.mp3", "\x1b"},
        {"a missing file's name in decode's error line", "decode " + ShellWord(missing) + " -o /dev/null",
         Err, "gone\u241B]0;owned\u2407.mp3", "\x1b"},
        {"a missing list's name in play's error line", "play " + ShellWord(missingList), Err,
         "gone\u241B[5m.m3u", "\x1b"},
        {"a station's password in info's error line", "info " + ShellWord(station), Err,
         "http://user:***@127.0.0.1:", "secret"},
        {"a station's password in decode's error line", "decode " + ShellWord(station) + " -o /dev/null", Err,
         "http://user:***@127.0.0.1:", "secret"},
        {"a listed station's password", "info " + ShellWord(list), Out, "http://user:***@127.0.0.1:9/a.mp3",
         "secret"},
        {"a listed station's password in JSON", "info --json " + ShellWord(list), Out,
         "http://user:***@127.0.0.1:9/a.mp3", "secret"},
        {"bidirectional controls in a title", "info " + ShellWord(bidi), Out, "abc\uFFFDdef\uFFFDghi",
         "\u202E"},
        {"the isolate among them", "info " + ShellWord(bidi), Out, "abc\uFFFDdef\uFFFDghi", "\u2067"},
        {"a C1 control in JSON", "info --json " + ShellWord(c1), Out, "abc\\u009b2Jdef", "\u009b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Pt4Result run = RunPt4(row.args, folder, 20);
        const std::string& text = row.where == Out ? run.out : run.err;
        EXPECT_NE(text.find(row.shown), std::string::npos) << text;
        EXPECT_EQ(run.out.find(row.notShown), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(row.notShown), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace pt4
