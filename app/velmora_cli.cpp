// velmora-cli: headless commands over the program's own libraries.

#include "cli_commands.hpp"
#include "host/app_info.hpp"
#include "scene/scene_file.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "Usage : velmora-cli <commande> [options]\n"
    "\n"
    "Commandes :\n"
    "  check FICHIER   lit un projet .velmora comme le chargement du programme,\n"
    "                  puis affiche sa forme en version 4\n"
    "  render FICHIER --size LxH [--time S] [--grid] --out IMAGE.png\n"
    "                  dessine une image de la sortie du projet (OpenGL 3.3,\n"
    "                  il faut un affichage X, par exemple xvfb-run)\n"
    "  analyse FICHIER [--json]\n"
    "                  analyse une bande-son (durée, images, tempo)\n"
    "\n"
    "Options :\n"
    "  --help          affiche cette aide\n"
    "  --version       affiche la version\n";

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return buffer.str();
}

int check(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << "velmora-cli check : indiquez un seul fichier de projet.\n";
        return 2;
    }
    const auto text = readWholeFile(args[0]);
    const auto scene = text ? velmora::readSceneText(*text) : std::nullopt;
    if (!scene) {
        std::cerr << velmora::kLoadFailedMessage << '\n';
        return 1;
    }
    std::cout << velmora::sceneToText(*scene, true) << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << velmora::appInfo.version << '\n';
        return 0;
    }
    if (command == "check") return check(args);
    if (command == "render") return runRenderCommand(args, argc, argv);
    if (command == "analyse") return runAnalyseCommand(args);
    std::cerr << "velmora-cli : commande inconnue « " << command << " ».\n" << kUsage;
    return 2;
}
