// velmora-cli: headless commands over the program's own libraries.

#include "cli_commands.hpp"
#include "cli_project.hpp"
#include "host/app_info.hpp"
#include "scene/scene_file.hpp"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Picks one subcommand from the first argument and returns that command's exit code to the shell.
// main() takes the command name off the list and hands over the rest; check() does its work here,
// while the other commands go to their run...Command functions. In this code, requested text goes
// to standard output and complaints to standard error, so a project printed by check can be piped
// or redirected without messages mixed in.
constexpr std::string_view kUsage =
    "Usage : velmora-cli <commande> [options]\n"
    "\n"
    "Commandes :\n"
    "  check FICHIER [--keep-missing]\n"
    "                  lit un projet .velmora comme le chargement du programme\n"
    "                  (les références aux fichiers introuvables sont retirées,\n"
    "                  sauf avec --keep-missing), puis affiche sa forme en version 4\n"
    "  render FICHIER --size LxH [--cue N] [--time S] [--grid] [--live-wait S] --out IMAGE.png\n"
    "                  dessine une image de la sortie du projet (OpenGL 3.3,\n"
    "                  il faut un affichage X, par exemple xvfb-run) ; avec --cue,\n"
    "                  le look du cue N, S secondes après le début de son fondu ;\n"
    "                  une entrée en direct sans image après S secondes (2 par\n"
    "                  défaut) est noire\n"
    "  analyse FICHIER [--json] [--no-cache]\n"
    "                  analyse une bande-son (durée, images, tempo) ; le résultat\n"
    "                  est gardé dans le cache du programme et relu tant que le\n"
    "                  fichier ne change pas, sauf avec --no-cache\n"
    "  devices\n"
    "                  liste les entrées audio (comme le menu Entrée de la\n"
    "                  fenêtre), les caméras, les entrées vidéo (/dev/videoN) et\n"
    "                  les entrées MIDI, une par ligne\n"
    "  ltc --rate 24|25|29.97|30 --start HH:MM:SS:II --seconds S --out FICHIER.wav\n"
    "                  écrit un signal de timecode LTC (29.97 : drop frame) en WAV\n"
    "                  mono 48000 Hz, pour essayer une installation\n"
    "\n"
    "Options :\n"
    "  --help          affiche cette aide\n"
    "  --version       affiche la version\n"
    "\n"
    "Codes de sortie :\n"
    "  0  fait\n"
    "  1  impossible (fichier introuvable, projet invalide, analyse impossible...)\n"
    "  2  arguments incorrects\n"
    "  3  fait, mais des fichiers de médias ou de masques sont introuvables ou\n"
    "     illisibles, ou une entrée en direct n'a pas donné d'image (check,\n"
    "     render : l'image est écrite sans eux)\n";

// Lets loadProject() do the reading and any dropping of missing references, then prints the scene
// it gives back. Returns 2 for bad arguments, 1 when no project comes back, kExitIncomplete when
// files were missing, and 0 otherwise.
int check(const std::vector<std::string>& args) {
    std::optional<std::string> file;
    bool keepMissing = false;
    // The flag may stand before or after the file. A second file or any other argument starting
    // with "--" ends with 2, so `check --help` is refused here; a single dash, as in "-x", is
    // taken as a file name.
    for (const auto& a : args) {
        if (a == "--keep-missing") {
            keepMissing = true;
        } else if (file || (a.size() > 1 && a.starts_with("--"))) {
            std::cerr << "velmora-cli check : indiquez un seul fichier de projet.\n";
            return 2;
        } else {
            file = a;
        }
    }
    if (!file) {
        std::cerr << "velmora-cli check : indiquez un seul fichier de projet.\n";
        return 2;
    }
    const auto project = loadProject(*file, keepMissing);
    if (!project) return 1;
    // Printed before the missing files are reported, so a caller that gets kExitIncomplete still
    // has the whole text on standard output.
    std::cout << velmora::sceneToText(project->scene, true) << '\n';
    if (project->missingFiles) {
        std::cerr << *project->missingFiles << '\n';
        return kExitIncomplete;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    // A copy, not a reference: the erase below shifts the elements, and a reference to the front
    // would then name the command's first option, or nothing at all.
    const std::string command = args.front();
    args.erase(args.begin());
    // Only looked for in first place. Help that was asked for goes to standard output with 0,
    // whereas a call without arguments gets the same text on standard error with 2.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << velmora::appInfo.version << '\n';
        return 0;
    }
    if (command == "check") return check(args);
    // argc and argv are passed on whole, so unlike args they still hold the program name and the
    // command.
    if (command == "render") return runRenderCommand(args, argc, argv);
    if (command == "analyse") return runAnalyseCommand(args);
    if (command == "devices") return runDevicesCommand(args, argc, argv);
    if (command == "ltc") return runLtcCommand(args);
    std::cerr << "velmora-cli : commande inconnue « " << command << " ».\n" << kUsage;
    return 2;
}
