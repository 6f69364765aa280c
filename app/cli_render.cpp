// velmora-cli render: one frame of the output, drawn offscreen exactly as the
// window draws it, written as a PNG.

#include "cli_commands.hpp"
#include "cli_live.hpp"
#include "cli_project.hpp"

#include "fractal/engine/fractal_surfaces.hpp"
#include "media/image_decoder.hpp"
#include "media/image_loader.hpp"
#include "media/picture_size_check.hpp"
#include "media/video_decoder.hpp"
#include "media/video_picture.hpp"
#include "render/compositor.hpp"
#include "render/offscreen_output.hpp"
#include "render/output_surface_format.hpp"
#include "render/program_binary_cache.hpp"
#include "host/data_folder.hpp"
#include "render/scene_render_input.hpp"
#include "scene/cue_fade.hpp"
#include "scene/scene_file.hpp"
#include "scene/scene_store.hpp"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

using namespace velmora;

constexpr const char* kNoOpenGl = "OpenGL 3.3 n'est pas disponible dans cet environnement.";
constexpr std::uint64_t kCliSimulationSeed = 20261215;
constexpr double kCliSimulationStep = 1.0 / 60.0;

// Zero width and empty strings mean "not given": parseOptions tests them at the end to see whether
// the required arguments came.
struct RenderOptions {
    std::string file;
    int width = 0;
    int height = 0;
    double time = 0.0;
    std::optional<std::size_t> cue; // from 1
    bool grid = false;
    std::string out;
    double liveWait = 2.0; // seconds for a live surface's first picture
};

// Prints the message and gives status 1, for wrong arguments as well as for failures while
// drawing.
int fail(const std::string& message) {
    std::cerr << message << '\n';
    return 1;
}

// Accepts exactly two whole numbers around one x. In "1920x1080" the x is at 4, and both numbers
// must use up their 4 characters; "1920x1080px" leaves two over and is refused. Missing digits or
// an overflow make stoi throw, which also gives nothing. The 16384 limit applies before the
// driver's own limit is known.
std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    try {
        std::size_t usedW = 0, usedH = 0;
        const int w = std::stoi(text.substr(0, x), &usedW);
        const int h = std::stoi(text.substr(x + 1), &usedH);
        if (usedW != x || usedH != text.size() - x - 1 || w < 1 || h < 1 || w > 16384 || h > 16384)
            return std::nullopt;
        return std::pair{w, h};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<RenderOptions> parseOptions(const std::vector<std::string>& args, std::string& error) {
    RenderOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves the loop's index past it, so that it is not read again
        // as an option or a file. Gives nothing at the end of the list.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--size") {
            const auto v = value();
            const auto size = v ? parseSize(*v) : std::nullopt;
            if (!size) {
                error = "velmora-cli render : taille invalide, attendu LARGEURxHAUTEUR (par exemple 1920x1080).";
                return std::nullopt;
            }
            o.width = size->first;
            o.height = size->second;
        } else if (a == "--time") {
            const auto v = value();
            char* end = nullptr;
            const double t = v ? std::strtod(v->c_str(), &end) : 0.0;
            // The order matters: without a value, end is still null, and !v stops the test before
            // it is read. Next come text with no number, text after the number such as "2s", and
            // infinity or NaN. A negative time passes.
            if (!v || end == v->c_str() || *end != '\0' || !std::isfinite(t)) {
                error = "velmora-cli render : instant invalide après --time (en secondes).";
                return std::nullopt;
            }
            o.time = t;
        } else if (a == "--cue") {
            const auto v = value();
            char* end = nullptr;
            const long n = v ? std::strtol(v->c_str(), &end, 10) : 0;
            // Only a range check, since the project is not loaded yet; runRenderCommand compares
            // the number with the cues there are.
            if (!v || end == v->c_str() || *end != '\0' || n < 1 || n > 9999) {
                error = "velmora-cli render : numéro de cue invalide après --cue (à partir de 1).";
                return std::nullopt;
            }
            o.cue = static_cast<std::size_t>(n);
        } else if (a == "--live-wait") {
            const auto v = value();
            char* end = nullptr;
            const double t = v ? std::strtod(v->c_str(), &end) : 0.0;
            // The same tests as for --time, plus the range. With 0, only a picture that is ready
            // at once is taken.
            if (!v || end == v->c_str() || *end != '\0' || !std::isfinite(t) || t < 0.0 || t > 600.0) {
                error = "velmora-cli render : durée invalide après --live-wait (en secondes, de 0 à 600).";
                return std::nullopt;
            }
            o.liveWait = t;
        } else if (a == "--grid") {
            o.grid = true;
        } else if (a == "--out") {
            const auto v = value();
            if (!v || v->empty()) {
                error = "velmora-cli render : indiquez le fichier PNG après --out.";
                return std::nullopt;
            }
            o.out = *v;
        } else if (!a.empty() && a[0] == '-') {
            // Any other word with a leading dash counts as an option, so a project file named that
            // way has to be given as ./-name.
            error = "velmora-cli render : option inconnue « " + a + " ».";
            return std::nullopt;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            error = "velmora-cli render : un seul fichier de projet est attendu.";
            return std::nullopt;
        }
    }
    // Width alone is tested because --size sets both sides together and never to 0.
    if (o.file.empty() || o.width == 0 || o.out.empty()) {
        error = "Usage : velmora-cli render FICHIER --size LxH [--cue N] [--time S] [--grid] [--live-wait S] --out IMAGE.png";
        return std::nullopt;
    }
    return o;
}

// Decodes the picture at `path`; a failure or a blocking size is reported on
// stderr as the window's banner would show it, and the surface goes without.
std::shared_ptr<PictureElement> loadPicture(const Surface& surface, const std::string& path, ImageLoader::Role role,
                                            int maxTextureSize) {
    const auto name = QString::fromStdString(surface.name);
    const ImageDecodeResult decoded = decodeImage(QString::fromStdString(path));
    if (!decoded.decoded()) {
        std::cerr << (name + " : " + ImageLoader::undecodedMessage(decoded, role, maxTextureSize)).toStdString() << '\n';
        return nullptr;
    }
    const PictureSizeCheck check = checkPictureSize(decoded.image.width(), decoded.image.height(), maxTextureSize);
    if (check.result != PictureSizeCheck::Result::None) std::cerr << (name + " : " + check.message).toStdString() << '\n';
    // A size message that does not block is only a warning: it has been printed and the picture is
    // still used.
    if (check.blocking()) return nullptr;
    return std::make_shared<ImagePicture>(decoded.image);
}

// The picture a video surface shows `time` seconds after playing from 0.
std::shared_ptr<PictureElement> loadVideoFrame(const Surface& surface, double time) {
    try {
        VideoDecoder decoder(surface.source->path);
        auto frame = decoder.frameAtPlayingTime(time, surface.playback.loop);
        // Finding no frame is thrown as a decoding error so that it ends in the same handler,
        // which prints the window's message and not this text.
        if (!frame) throw VideoDecodeError("aucune image");
        auto picture = std::make_shared<VideoPicture>();
        picture->setFrame(std::move(frame));
        return picture;
    } catch (const VideoDecodeError&) {
        std::cerr << surface.name << " : " << kVideoFailureMessage << '\n';
        return nullptr;
    }
}

} // namespace

// Runs in a fixed order: options and project, the cue's look, the OpenGL context, then every
// picture and generator frame, and last the single drawing and the PNG. A surface whose picture
// fails does not stop the command; it sets `incomplete`, and the image is still written with its
// own exit status. Status 1 means that no image was written.
int runRenderCommand(const std::vector<std::string>& args, int argc, char** argv) {
    std::string error;
    const auto options = parseOptions(args, error);
    if (!options) return fail(error);
    // References to missing files are taken out here, so the loading further down does not try
    // them and report them again.
    auto project = loadProject(options->file, false);
    if (!project) return 1;
    if (project->missingFiles) std::cerr << *project->missingFiles << '\n';
    bool incomplete = project->missingFiles.has_value();
    Scene drawn = project->scene;
    // The look of a cue, `--time` seconds into its fade from the stored scene.
    std::optional<SceneStore> recall;
    if (options->cue) {
        const auto& cues = project->scene.cues;
        // Cues count from 1 on the command line and from 0 in the list: --cue 2 takes index 1 and
        // needs at least two cues.
        if (*options->cue > cues.size())
            return fail("velmora-cli render : le projet n'a pas de cue " + std::to_string(*options->cue) + ".");
        recall.emplace(project->scene);
        CueFade fade(project->scene, *cues[*options->cue - 1]);
        // The fade is stepped once, straight to the requested instant, on a separate store; the
        // loaded project keeps its scene as the starting point. Without --time the instant is 0,
        // the start of the fade. A negative time is raised to 0 for the fade only.
        recall->dispatch(fade.step(*recall->scene(), std::max(0.0, options->time)));
        drawn = *recall->scene();
    }
    Scene* scene = &drawn; // live surfaces without a picture are drawn black

    // Qt aborts the process when it finds no display; say it in words instead.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        return fail(std::string(kNoOpenGl) + "\nAucun affichage : lancez la commande sous xvfb-run.");

    // The format and the program cache are set up before the application object and the first
    // context, in the same order as in the window program.
    useOutputSurfaceFormat();
    // The same compiled programs as the window's.
    if (auto folder = shaderCacheFolder(); !folder.empty())
        ProgramBinaryCache::install(std::make_shared<ProgramBinaryCache>(std::move(folder)));
    QGuiApplication app(argc, argv);
    const auto output = OffscreenOutput::create();
    if (!output) return fail(kNoOpenGl);

    const double time = options->time;
    // The compositor's clock always returns the requested time, so however long the loading takes,
    // the drawing reads the same instant.
    Compositor compositor({[] {}, [time] { return time; }, {}});
    try {
        compositor.initializeGL();
    } catch (const RenderError& e) {
        return fail(e.what());
    }
    // Known only after initializeGL(). It limits both the output size and each picture or mask
    // loaded below.
    const int maxTextureSize = compositor.getMaxTextureSize();
    if (options->width > maxTextureSize || options->height > maxTextureSize) {
        return fail("velmora-cli render : taille au-delà de la texture maximale du pilote graphique (" +
                    std::to_string(maxTextureSize) + "px).");
    }

    // Every picture, video frame and file mask first, so the one frame shows
    // them all.
    PictureRegistry pictures;
    // Kept apart from the pictures because both are filed under the surface's id, and one surface
    // can have a picture and a mask.
    PictureRegistry masks;
    for (const auto& s : scene->surfaces) {
        if (s->source->kind == SourceKind::Image) {
            if (auto p = loadPicture(*s, s->source->path, ImageLoader::Role::Picture, maxTextureSize)) pictures[s->id] = p;
            else incomplete = true;
        }
        if (s->source->kind == SourceKind::Video) {
            if (auto p = loadVideoFrame(*s, time)) pictures[s->id] = p;
            else incomplete = true;
        }
        // Tested apart from the source kind, since a surface of any kind may have a file mask.
        if (s->mask && s->mask->kind == MaskKind::File) {
            if (auto m = loadPicture(*s, s->mask->path, ImageLoader::Role::Mask, maxTextureSize)) masks[s->id] = m;
            else incomplete = true;
        }
    }

    // A live input shows what it sends now, once it sends.
    if (!takeLivePictures(*scene, options->liveWait, pictures)) incomplete = true;

    // Generator surfaces draw their frame at the requested instant: their
    // clock starts at 0 and reads `time`, without audio; the simulations run
    // from a fixed seed in steps of 1/60 s up to it, so the same command
    // gives the same picture every time.
    FractalEnginePool engines;
    // Declared after the engines it uses, so that it is destroyed before them.
    FractalSurfaces generators(engines, [](const std::string& name, const std::string& message) {
        std::cerr << name << " : " << message << '\n';
    }, kCliSimulationSeed);
    // The order counts: the surfaces get their generators at 0, the simulations advance to `time`
    // (120 steps for 2 seconds), the frame is drawn, and only then do the pictures join the
    // registry that surfaceUpdatesFor reads. The scene is passed after the live inputs, so
    // surfaces turned black are seen that way.
    generators.syncScene(*scene, 0.0);
    generators.advance(0.0, time, kCliSimulationStep);
    generators.frame(time, nullptr);
    generators.registerPictures(pictures);
    // Ends the generators before the engines they draw with. Each return below comes after a call
    // to it.
    const auto releaseGenerators = [&] {
        generators.endAll();
        engines.dispose();
    };

    if (!output->allocate(options->width, options->height)) {
        releaseGenerators();
        return fail(kNoOpenGl);
    }

    // Declared outside the try block so that the pixels outlive the OpenGL objects, which are
    // released before the file is written.
    QImage frame;
    try {
        compositor.setCanvasSize(options->width, options->height, 1.0);
        // Size, surfaces, mask zones and grid are all set before render(), because only one frame
        // is drawn and nothing could appear in a later one.
        compositor.syncSurfaces(surfaceUpdatesFor(*scene, pictures, masks));
        compositor.setMaskZones(zoneSpecsFor(*scene));
        compositor.setCalibrationGrid(options->grid);
        compositor.render(output->framebuffer());
        frame = output->read();
    } catch (const RenderError& e) {
        releaseGenerators();
        compositor.dispose();
        return fail(e.what());
    }
    releaseGenerators();
    compositor.dispose();

    // Drops the alpha channel, so the PNG is opaque whatever alpha the framebuffer held.
    const QImage picture = frame.convertToFormat(QImage::Format_RGB888);
    // The format is named, so the file is a PNG whatever its extension.
    if (!picture.save(QString::fromStdString(options->out), "PNG"))
        return fail("Impossible d'écrire l'image « " + options->out + " ».");
    // The image has been written in both cases; the separate status tells a script that something
    // in it is missing.
    return incomplete ? kExitIncomplete : 0;
}
