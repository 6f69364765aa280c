// velmora-cli devices: the audio inputs as the window offers them, then the
// cameras, then the video inputs a live source may open, then the MIDI
// inputs with the labels the "Projet" tab shows, one per line, fields
// separated by tabs.

#include "cli_commands.hpp"

#include "audio/io/mic_input.hpp"
#include "media/live_devices.hpp"
#include "remote/io/midi_ports.hpp"

#include <QCameraDevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include <iostream>
#include <string>

namespace {

// A field of a tab-separated line: a label with a tab or a line break in it
// would shift the fields after it.
std::string field(const QString& text) {
    QString clean = text;
    for (QChar& c : clean)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return clean.toStdString();
}

} // namespace

int runDevicesCommand(const std::vector<std::string>& args, int argc, char** argv) {
    if (!args.empty()) {
        std::cerr << "velmora-cli devices : cette commande ne prend pas d'argument.\n";
        return 2;
    }
    // Qt Multimedia lists devices only once an application object exists.
    QCoreApplication app(argc, argv);

    const std::vector<velmora::CaptureDevice> inputs = velmora::MicInput::listDevices();
    if (inputs.empty()) std::cout << "Aucune entrée audio.\n";
    for (const velmora::CaptureDevice& input : inputs)
        std::cout << "entrée\t" << field(input.id) << '\t' << field(input.label) << '\n';

    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) std::cout << "Aucune caméra.\n";
    for (const QCameraDevice& camera : cameras)
        std::cout << "caméra\t" << field(QString::fromUtf8(camera.id())) << '\t' << field(camera.description()) << '\n';

    const std::vector<velmora::LiveDevice> videoInputs = velmora::listLiveDevices();
    if (videoInputs.empty()) std::cout << "Aucune entrée vidéo.\n";
    for (const velmora::LiveDevice& input : videoInputs)
        std::cout << "entrée vidéo\t" << input.path << '\t' << field(QString::fromStdString(input.name)) << '\n';

    const std::vector<velmora::MidiPortInfo> midi = velmora::MidiPorts().inputs();
    if (midi.empty()) std::cout << "Aucun périphérique MIDI détecté.\n";
    for (const velmora::MidiPortInfo& port : midi) std::cout << "midi\t" << field(port.label) << '\n';
    return 0;
}
