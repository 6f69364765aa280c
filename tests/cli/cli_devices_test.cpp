// velmora-cli devices against a private PulseAudio server with one capture
// device (a pipe source), and where no server answers.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "private_sound_server.hpp"
#include "../support/jack_server.hpp"
#include "../support/midi_peer.hpp"

#include <filesystem>

namespace {

// Runs the velmora-cli program's devices command as a child process and checks its exit code,
// standard output and standard error. Each test takes a copy of the system environment, usually
// changes the sound or JACK variables in it, and passes it to devices(), so the test process's own
// environment is not altered by that. The listing also depends on the machine's hardware, so
// audioPart and midiPart cut it down to the lines a test can predict before comparing.
struct CliRun {
    int code;
    QString out;
    QString err;
};

// The environment given replaces the child's whole environment, which is why callers start from
// the system one. The two output streams stay separate, so a test can require that nothing was
// written to standard error.
CliRun devices(const QProcessEnvironment& environment, const QStringList& extra = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORA_CLI), QStringList{"devices"} + extra);
    process.waitForFinished(60'000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The listing after the audio inputs depends on the cameras, the video
// inputs and the MIDI devices of the machine.
QString audioPart(const QString& out) {
    // Text ending in a newline splits into a last empty element, which the filter keeps, so
    // joining restores the final newline: "a\nb\n" without b gives "a\n".
    QStringList lines = out.split(u'\n');
    lines.removeIf([](const QString& line) {
        return line.startsWith(u"caméra\t") || line == u"Aucune caméra." || line.startsWith(u"entrée vidéo\t") ||
               line == u"Aucune entrée vidéo." || line.startsWith(u"midi\t") || line == u"Aucun périphérique MIDI détecté.";
    });
    return lines.join(u'\n');
}

// What follows the cameras.
QString midiPart(const QString& out) {
    QStringList lines = out.split(u'\n');
    // Only MIDI lines stay, so the empty last element goes too and the result has no final
    // newline, unlike that of audioPart.
    lines.removeIf([](const QString& line) { return !line.startsWith(u"midi\t") && line != u"Aucun périphérique MIDI détecté."; });
    return lines.join(u'\n');
}

TEST(CliDevices, ListsTheAudioInputWithItsIdAndLabel) {
    velmora::testaudio::PrivateSoundServer server;
    server.addPipeSource("tone");
    if (!server.start()) GTEST_SKIP() << "No sound server could start here: " << server.why();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three variables point at the private server, so the child lists its pipe source and not
    // the devices of the user's session.
    environment.insert("PULSE_SERVER", QString::fromStdString("unix:" + server.socketPath()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(server.runtimeFolder()));
    environment.insert("PULSE_RUNTIME_PATH", QString::fromStdString(server.runtimeFolder() + "/pulse"));

    const CliRun run = devices(environment);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(audioPart(run.out),
              QStringLiteral("entrée\ttone\tUnix FIFO source %1\n").arg(QString::fromStdString(server.pipePath())));
    EXPECT_TRUE(run.out.contains(u"caméra\t") || run.out.contains(u"\nAucune caméra.\n")) << run.out.toStdString();
    // The video inputs a live source may open come after the cameras.
    EXPECT_TRUE(run.out.contains(u"\nentrée vidéo\t/dev/video") || run.out.contains(u"\nAucune entrée vidéo.\n")) << run.out.toStdString();
    EXPECT_EQ(run.err, QString()) << "no warnings";
}

TEST(CliDevices, SaysThereIsNoAudioInputWithoutSoundServer) {
    // With PULSE_SERVER removed and empty runtime folders, a PulseAudio client can still fall back
    // on the system-wide socket, which would make the expected empty list wrong.
    for (const char* system : {"/run/pulse/native", "/var/run/pulse/native"})
        if (std::filesystem::exists(system)) GTEST_SKIP() << "a system-wide sound server is running here (" << system << ")";
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("PULSE_SERVER");
    environment.insert("XDG_RUNTIME_DIR", empty.path());
    environment.insert("PULSE_RUNTIME_PATH", empty.path());

    const CliRun run = devices(environment);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(audioPart(run.out), QStringLiteral("Aucune entrée audio.\n"));
    EXPECT_EQ(run.err, QString()) << "no warnings";
}

TEST(CliDevices, ListsTheMidiInputsAfterTheCamerasAsTheTabNamesThem) {
    {
        // No JACK server of this name, and no sequencer on these machines.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The process id keeps the name from matching a real server or that of another test run.
        environment.insert("JACK_DEFAULT_SERVER", QStringLiteral("velmora-absent-%1").arg(::getpid()));
        const CliRun run = devices(environment);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        // An ALSA sequencer may bring MIDI inputs of its own, so the empty list is expected only
        // where there is none.
        if (!std::filesystem::exists("/dev/snd/seq")) {
            EXPECT_EQ(midiPart(run.out), QStringLiteral("Aucun périphérique MIDI détecté."));
            EXPECT_TRUE(run.out.endsWith(u"Aucun périphérique MIDI détecté.\n"));
        }
        EXPECT_FALSE(run.err.contains(u"JACK") || run.err.contains(u"jack")) << run.err.toStdString();
    }
    velmora::testing::JackServer jack;
    ASSERT_TRUE(jack.ready());
    velmora::testing::MidiPeer peer;
    // The environment is a snapshot, so it must be taken after the server has set its variable.
    const CliRun run = devices(QProcessEnvironment::systemEnvironment()); // JACK_DEFAULT_SERVER set by the server
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\nmidi\tPupitre:sortie (JACK)\n"))) << run.out.toStdString();
    // Outputs (the controller's feedback port) are not inputs.
    EXPECT_FALSE(run.out.contains(u"entrée (JACK)")) << run.out.toStdString();
}

TEST(CliDevices, TakesNoArgument) {
    // A refused argument gives exit code 2 and one line on standard error, with no partial listing
    // on standard output.
    const CliRun run = devices(QProcessEnvironment::systemEnvironment(), {"--json"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err, QStringLiteral("velmora-cli devices : cette commande ne prend pas d'argument.\n"));
}

} // namespace
