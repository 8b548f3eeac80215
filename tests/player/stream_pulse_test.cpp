// Internet radio through the player and a real sound server: a private icecast2 fed by ffmpeg
// with the demo clip, its titles changed through the server's admin interface, the private
// sound server's monitor recorded and compared with the clip's decode; and a station that
// stalls, heard as a pause that resumes.
#include "cli/support/radio_server.h"
#include "mp3plyr/input/display_text.h"
#include "mp3plyr/mp3plyr.h"
#include "mp3plyr/runtime/message_window.h"
#include "output/support/pcm_signal.h"
#include "output/support/pulse_daemon.h"
#include "support/player_fixtures.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pt4 {
namespace {

using namespace pt4::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr auto kMonitorDelay = 400ms;

size_t Frames(std::chrono::milliseconds time)
{
    return size_t(time.count()) * 44100 / 1000;
}

// Whether the recording's frames [at, at + length) appear anywhere in `pcm`, within 1.
bool FoundInPcm(const std::vector<int16_t>& recording, size_t at, const std::vector<int16_t>& pcm,
                size_t length)
{
    for (size_t p = 0; p + length <= pcm.size() / 2; ++p)
        if (test::MaxDifference(recording, at, pcm, p, length, {}) <= 1)
            return true;
    return false;
}

pid_t Spawn(const std::vector<std::string>& argv, const fs::path& log)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(log.c_str(), "w", stdout) ||
            !std::freopen((log.string() + ".err").c_str(), "w", stderr))
            _exit(126);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Terminate(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// GET with the admin's credentials; the body, or empty on failure.
std::string AdminGet(const std::string& url)
{
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERPWD, "admin:pt4admin");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
            static_cast<std::string*>(out)->append(data, size * n);
            return size * n;
        });
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return result == CURLE_OK ? body : std::string();
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += std::isalnum(c) ? std::string(1, char(c)) : std::string(hex);
    }
    return out;
}

// icecast2 on a free loopback port with a configuration of its own, and ffmpeg sending the
// demo clip in a loop to its mount /radio, both stopped by their process ids.
class Station {
public:
    Station()
    {
        dir_ = fs::temp_directory_path() / ("pt4-icecast-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // icecast2 started as root drops to nobody (see <changeowner>) and must still write its logs.
        chmod(dir_.c_str(), 0777);
        port_ = test::UnusedPort();
        std::ofstream(dir_ / "icecast.xml")
            << "<icecast>\n"
               "  <limits><clients>8</clients><sources>2</sources><burst-size>32768</burst-size></limits>\n"
               "  <authentication><source-password>pt4source</source-password>\n"
               "    "
               "<admin-user>admin</admin-user><admin-password>pt4admin</admin-password></authentication>\n"
               "  <hostname>127.0.0.1</hostname>\n"
               "  <listen-socket><port>"
            << port_
            << "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
               "  <paths><logdir>"
            << dir_.string()
            << "</logdir><webroot>/usr/share/icecast2/web</webroot>\n"
               "    <adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
               "  <logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog>"
               "<loglevel>2</loglevel></logging>\n"
               "  <security><chroot>0</chroot>\n"
               "    <changeowner><user>nobody</user><group>nogroup</group></changeowner></security>\n"
               "</icecast>\n";
        server_ = Spawn({"icecast2", "-c", (dir_ / "icecast.xml").string()}, dir_ / "server.log");
        source_ =
            Spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i",
                   DemoClipPath(), "-c", "copy", "-ice_name", "Ume Radio", "-content_type", "audio/mpeg",
                   "-f", "mp3", "icecast://source:pt4source@127.0.0.1:" + std::to_string(port_) + "/radio"},
                  dir_ / "source.log");
    }
    ~Station()
    {
        Terminate(source_);
        Terminate(server_);
        fs::remove_all(dir_);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/radio"; }

    // Sets the song title; false while the mount has no source yet.
    bool SetTitle(const std::string& title) const
    {
        return AdminGet("http://127.0.0.1:" + std::to_string(port_) +
                        "/admin/metadata?mount=/radio&mode=updinfo&song=" + Escaped(title))
                   .find("successful") != std::string::npos;
    }

    // Waits until the source is on the air with the given title.
    bool Start(const std::string& title) const
    {
        const auto deadline = Clock::now() + 15s;
        while (Clock::now() < deadline) {
            if (SetTitle(title))
                return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

private:
    fs::path dir_;
    int port_ = 0;
    pid_t server_ = -1;
    pid_t source_ = -1;
};

class StreamPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        daemon_ = std::make_unique<test::SoundServer>();
        pcm_ = AsSamples(DecodeAll(ReadFileBytes(DemoClipPath())));
    }
    static void TearDownTestSuite() { daemon_.reset(); }

    void SetUp() override
    {
        player.SetAutoPlay(false);
        player.OnChangeStatus = [this](TMP3Player& p) { titles.push_back(DisplayText(p.Title())); };
        player.OnEndPlay = [this](TMP3Player&, TMP3EndPlayReason reason) { endReason = reason; };
    }

    bool TitleSeen(const std::string& title) const
    {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }

    static std::unique_ptr<test::SoundServer> daemon_;
    static std::vector<int16_t> pcm_;

    TMP3Player player;
    std::vector<std::string> titles;
    std::optional<TMP3EndPlayReason> endReason;
};

std::unique_ptr<test::SoundServer> StreamPulse::daemon_;
std::vector<int16_t> StreamPulse::pcm_;

TEST_F(StreamPulse, StationPlaysWithItsTitlesAndStopsAtOnce)
{
    Station station;
    ASSERT_TRUE(station.Start("梅 - First Song")) << "the station did not go on the air";
    std::this_thread::sleep_for(1500ms); // the first title reaches the stream

    test::MonitorRecorder recorder;
    player.SetFileName(station.Url());
    ASSERT_TRUE(
        DrainUntil(player, [&] { return !player.Connecting(); })); // a station opens in the background
    player.Play();
    EXPECT_EQ(DisplayText(player.Artist()), "Ume Radio");
    EXPECT_EQ(player.Length(), 0u);
    EXPECT_FALSE(player.Capabilities() & mpcSeek);
    const auto playing = Clock::now();
    DrainUntil(
        player, [] { return false; }, 2500ms);
    EXPECT_TRUE(TitleSeen("梅 - First Song")) << ::testing::PrintToString(titles);

    ASSERT_TRUE(station.SetTitle("Second Song"));
    EXPECT_TRUE(DrainUntil(
        player, [&] { return TitleSeen("Second Song"); }, 20s))
        << ::testing::PrintToString(titles);
    DrainUntil(
        player, [&] { return Clock::now() - playing > 5500ms; }, 10s);
    EXPECT_EQ(player.Status(), TMP3PlayerStatus::mpsPlaying);

    const auto stopping = Clock::now();
    player.Stop();
    const auto stopTime = Clock::now() - stopping;
    EXPECT_LT(stopTime, 200ms);
    EXPECT_EQ(player.Capabilities(), mpcOpen) << "a stream that cannot seek is closed by a stop";
    std::this_thread::sleep_for(kMonitorDelay);
    const std::vector<int16_t> recording = test::WithoutSilence(recorder.Stop());

    // What was heard is the clip's decode: stretches a second apart each appear in it (one of
    // them may straddle the clip's loop).
    ASSERT_GE(recording.size() / 2, Frames(4000ms));
    int found = 0;
    for (size_t second = 1; second <= 3; ++second)
        found += FoundInPcm(recording, Frames(1000ms) * second, pcm_, 1500) ? 1 : 0;
    EXPECT_GE(found, 2) << "the station's sound is not the clip's decode";

    // pt4 play shows the station, the title and its changes, and "--:--" for the length.
    const fs::path out = TempPath("pt4-play.txt");
    pid_t play = Spawn({std::string(PT4_BINARY_DIR) + "/bin/pt4", "play", station.Url()}, out);
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(station.SetTitle("Third Song"));
    std::this_thread::sleep_for(6000ms);
    Terminate(play);
    std::ifstream in(out);
    const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ifstream errIn(out.string() + ".err");
    const std::string errors{std::istreambuf_iterator<char>(errIn), std::istreambuf_iterator<char>()};
    EXPECT_EQ(errors, "");
    EXPECT_NE(shown.find("Second Song\n  Ume Radio\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Third Song\n  Ume Radio\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" / --:--  [playing]"), std::string::npos) << shown;
}

TEST_F(StreamPulse, AStallIsHeardAsAPauseAndNeverHoldsUpAStop)
{
    test::RadioServer server(DemoClipPath());

    // 24000 bytes (1.5 s), 4 s of nothing, then the rest of the clip.
    test::MonitorRecorder recorder;
    player.SetFileName(server.Url("/gap"));
    player.Play();
    ASSERT_TRUE(DrainUntil(
        player, [&] { return endReason.has_value(); }, 30s));
    EXPECT_EQ(*endReason, TMP3EndPlayReason::mepEndOfStream);
    std::this_thread::sleep_for(kMonitorDelay);
    const std::vector<int16_t> recording = recorder.Stop();
    const test::Silence gap = test::LongestInnerSilence(recording);

    EXPECT_GE(gap.frames, Frames(1500ms)) << "the stall was not heard as a pause";
    // After the pause the rest of the clip plays on, decoded as in the file.
    ASSERT_GE(recording.size() / 2, gap.start + gap.frames + Frames(2000ms));
    EXPECT_TRUE(FoundInPcm(recording, gap.start + gap.frames + Frames(1000ms), pcm_, 1500));

    // A server that sends nothing more: the stop comes at once.
    endReason.reset();
    player.SetFileName(server.Url("/stall"));
    ASSERT_TRUE(DrainUntil(player, [&] { return !player.Connecting(); }));
    player.Play();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(player.Status(), TMP3PlayerStatus::mpsPlaying);
    const auto stopping = Clock::now();
    player.Stop();
    EXPECT_LT(Clock::now() - stopping, 200ms);
    DrainFor(player, 100ms);
    EXPECT_EQ(endReason, TMP3EndPlayReason::mepStopped);
}

// The station sends faster than it plays, so its titles are read seconds before their audio is
// heard: each must change when its audio is, not when the bytes are read.
TEST_F(StreamPulse, TitlesChangeWhenTheirAudioIsHeard)
{
    test::RadioServer server(DemoClipPath());
    std::vector<std::pair<std::string, uint32_t>> changes; // title and position when announced
    player.OnChangeStatus = [&](TMP3Player& p) {
        const std::string title = DisplayText(p.Title());
        if (changes.empty() || changes.back().first != title)
            changes.emplace_back(title, p.Position());
    };
    player.SetFileName(server.Url("/audio.mp3"));
    player.Play();
    ASSERT_TRUE(DrainUntil(
        player, [&] { return endReason.has_value(); }, 30s));

    // The server's title blocks follow 41000 and 81000 bytes of audio: past the 86-byte tag and
    // the 417-byte header frame, at 16000 bytes a second and less the 576 samples of delay.
    const struct {
        const char* title;
        uint32_t heardMs;
    } expected[] = {{"Second Song", 2518}, {"Café Olé", 5018}};
    auto at = changes.begin();
    for (const auto& change : expected) {
        at = std::find_if(at, changes.end(), [&](const auto& seen) { return seen.first == change.title; });
        ASSERT_NE(at, changes.end()) << change.title;
        // Announced at the next position notice after it is heard (every 400 ms).
        EXPECT_GE(at->second + 100, change.heardMs) << change.title;
        EXPECT_LE(at->second, change.heardMs + 600) << change.title;
    }
}

} // namespace
} // namespace pt4
