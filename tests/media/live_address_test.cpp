#include "media/live_address.hpp"
#include "media/live_devices.hpp"
#include "media/live_status.hpp"

#include "media_fixtures.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace velmora {
namespace {

TEST(LiveAddress, AcceptedAddressesAndWhatTheyMayOpen) {
    struct Case { const char* url; LiveTransport transport; const char* protocols; const char* demuxer; bool passive; };
    const Case cases[] = {
        {"udp://127.0.0.1:5000", LiveTransport::Udp, "udp", "mpegts", true},
        {"udp://@:5000", LiveTransport::Udp, "udp", "mpegts", true},
        {"UDP://[::1]:5000", LiveTransport::Udp, "udp", "mpegts", true},
        {"srt://192.168.1.20:9000", LiveTransport::Srt, "srt", "mpegts", false},
        {"srt://:9000?mode=listener", LiveTransport::Srt, "srt", "mpegts", true},
        {"rtp://@:5004", LiveTransport::Rtp, "rtp,udp", "rtp", true},
        {"rtsp://camera.local/flux", LiveTransport::Rtsp, "rtsp,rtp,udp,tcp", "rtsp", false},
        {"rtsp://user:pw@10.0.0.5:8554/live", LiveTransport::Rtsp, "rtsp,rtp,udp,tcp", "rtsp", false},
        {"/dev/video0", LiveTransport::Device, "none", "video4linux2", true},
        {"/dev/video12", LiveTransport::Device, "none", "video4linux2", true},
    };
    for (const auto& c : cases) {
        const LiveAddressCheck check = checkLiveAddress(c.url);
        const auto* address = std::get_if<LiveAddress>(&check);
        // The message is built only when the assertion fails, which is when the variant holds the
        // string; evaluated on an accepted address, std::get would throw.
        ASSERT_NE(address, nullptr) << c.url << ": " << std::get<std::string>(check);
        EXPECT_EQ(address->transport, c.transport) << c.url;
        EXPECT_EQ(address->protocols, c.protocols) << c.url;
        EXPECT_EQ(address->demuxer, c.demuxer) << c.url;
        EXPECT_EQ(address->passive, c.passive) << c.url;
        EXPECT_EQ(address->url, c.url);
    }
}

TEST(LiveAddress, RefusedAddressesAreExplainedInFrench) {
    // said is a fragment of the expected refusal, looked up with find, so the wording around it
    // may change. The fragments also tell the reasons apart: /dev/sda is simply not recognised,
    // while /dev/video0/../../etc/passwd starts like a video device and is refused as not being
    // one.
    struct Case { const char* url; const char* said; };
    const Case cases[] = {
        // What reads local files or chains other inputs is never opened.
        {"file:///etc/passwd", "le protocole « file » n'est pas accepté"},
        {"concat:/a.ts|/b.ts", "Adresse non reconnue"},
        {"subfile,,start,0,end,0,,:/etc/passwd", "Adresse non reconnue"},
        {"data:video/mp2t;base64,AAAA", "Adresse non reconnue"},
        {"pipe:0", "Adresse non reconnue"},
        {"http://example.com/live.ts", "le protocole « http » n'est pas accepté"},
        {"hls+http://example.com/a.m3u8", "le protocole « hls+http » n'est pas accepté"},
        {"/etc/passwd", "Adresse non reconnue"},
        {"/dev/sda", "Adresse non reconnue"},
        {"/dev/video0/../../etc/passwd", "n'est pas un périphérique vidéo"},
        {"/dev/video", "n'est pas un périphérique vidéo"},
        {"udp://127.0.0.1", "Adresse incomplète"},
        {"srt://host:99999", "Adresse incomplète"},
        {"udp://:", "Adresse incomplète"},
        {"udp://127.0.0.1:5000 -i x", "espaces"},
        {"udp://127.0.0.1:5000\n", "caractères de contrôle"},
        {"", "Aucune adresse"},
    };
    for (const auto& c : cases) {
        const LiveAddressCheck check = checkLiveAddress(c.url);
        const auto* refusal = std::get_if<std::string>(&check);
        ASSERT_NE(refusal, nullptr) << c.url;
        EXPECT_NE(refusal->find(c.said), std::string::npos) << c.url << ": " << *refusal;
    }
}

TEST(LiveStatus, TextsShownInTheList) {
    // Durations are cut down, not rounded: 12.7 s reads 12 s. From one hour on the seconds are
    // dropped, so 7300 s, which is 2 h 1 min 40 s, reads 2 h 1 min.
    struct Case { LiveStatus status; const char* text; };
    const Case cases[] = {
        {{LiveState::Live, 0.0, ""}, "En direct"},
        {{LiveState::Connecting, 0.0, ""}, "Connexion…"},
        {{LiveState::Connecting, 0.0, "Connexion refusée."}, "Connexion… — Connexion refusée."},
        {{LiveState::NoSignal, 12.7, ""}, "Aucun signal (depuis 12 s)"},
        {{LiveState::NoSignal, 125.0, ""}, "Aucun signal (depuis 2 min 5 s)"},
        {{LiveState::NoSignal, 7300.0, ""}, "Aucun signal (depuis 2 h 1 min)"},
        {{LiveState::Refused, 0.0, "Adresse refusée."}, "Adresse refusée."},
    };
    for (const auto& c : cases) EXPECT_EQ(liveStatusText(c.status), c.text);
}

TEST(LiveStatus, RetryDelayGrowsFromOneToTenSeconds) {
    // The index is the number of failures. Zero and one both wait 1 s, then the delay doubles up
    // to 8; the next doubling would give 16 and is held at 10.
    const double expected[] = {1, 1, 2, 4, 8, 10, 10};
    for (int failures = 0; failures < 7; ++failures) EXPECT_EQ(liveRetryDelay(failures), expected[failures]) << failures;
    // A very long run of failures must stay at the ceiling, where unbounded doubling would
    // overflow.
    EXPECT_EQ(liveRetryDelay(1000), 10.0);
}

TEST(LiveDevices, OnlyVideoCharacterDevicesAreListedInTheirNumbersOrder) {
    namespace fs = std::filesystem;
    testmedia::TempFolder folder;
    const fs::path dev = folder.file("dev");
    const fs::path sys = folder.file("sys");
    fs::create_directories(dev);
    // Only video3 gets a name entry, so video10 below must still be listed, with an empty name.
    fs::create_directories(sys / "video3");
    std::ofstream(sys / "video3" / "name") << "Carte HDMI\n";
    // Character devices through links to /dev/null and /dev/zero.
    fs::create_symlink("/dev/null", dev / "video3");
    // Sorted as text, video10 would come before video3; the expected order follows the numbers.
    fs::create_symlink("/dev/zero", dev / "video10");
    // This entry and the next two are character devices too, so it is their names alone that must
    // exclude them: no number, a letter, another prefix.
    fs::create_symlink("/dev/null", dev / "video");
    fs::create_symlink("/dev/null", dev / "videoX");
    fs::create_symlink("/dev/null", dev / "sda");
    // The name is right here but the type is wrong, which must be enough to leave it out.
    std::ofstream(dev / "video1") << "a regular file";
    const std::vector<LiveDevice> devices = listLiveDevices(dev.string(), sys.string());
    ASSERT_EQ(devices.size(), 2u);
    // The reported path starts with /dev/ even though the scan ran in the temporary folder.
    EXPECT_EQ(devices[0].path, "/dev/video3");
    EXPECT_EQ(devices[0].name, "Carte HDMI");
    EXPECT_EQ(devices[1].path, "/dev/video10");
    EXPECT_EQ(devices[1].name, "");
    // A missing device folder gives an empty list, not an exception.
    EXPECT_TRUE(listLiveDevices(folder.file("nowhere"), sys.string()).empty());
}

} // namespace
} // namespace velmora
