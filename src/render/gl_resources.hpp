#pragma once

// Small owners of GL objects for the compositor. All calls need the owning
// context current. After the context is lost the ids are forgotten without a
// delete call (the objects died with the context).

#include "render/render_types.hpp"

#include <QOpenGLExtraFunctions>

#include <map>
#include <string>

namespace velmora {

// A 2D RGBA8 texture, linear filtering, clamp-to-edge, no mipmaps.
class GlTexture {
public:
    // Throws RenderError("OpenGL: impossible de créer la texture" + role).
    GlTexture(QOpenGLExtraFunctions& gl, const std::string& role = {});
    ~GlTexture();
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;

    GLuint id() const { return id_; }
    bool isReady() const { return ready_; }
    void markReady() { ready_ = true; }
    // Allocates level 0 (for render targets).
    void allocate(int width, int height);
    // Forget the id: the context that owned it is gone.
    void abandon() { id_ = 0; }

private:
    QOpenGLExtraFunctions& gl_;
    GLuint id_ = 0;
    bool ready_ = false;
};

// One compiled variant of the surface program with its uniform locations.
struct SurfaceProgram {
    GLuint program = 0;
    GLint uTexture = -1, uMask = -1, uHinv = -1, uOpacity = -1, uMode = -1, uColor = -1, uUseMask = -1;
    GLint uBrightness = -1, uContrast = -1, uSaturation = -1, uBlur = -1, uNoise = -1, uNoiseSeed = -1;
    GLint uTime = -1, uOutline = -1, uOutlineWidth = -1, uOutlineColor = -1, uOutlineFlow = -1;
    GLint uOutlineBoost = -1, uGlitch = -1, uGlitchSize = -1, uGlitchSplit = -1, uGlitchRate = -1;
    GLint uPlaneU = -1, uPlaneV = -1, uYuvMatrix = -1, uYuvOffset = -1;
};

// Which variant of the surface program a draw needs: the mode and the
// effects that are on.
struct ProgramKey {
    int mode = 0;
    bool blur = false;
    bool noise = false;
    bool outline = false;
    bool flow = false;
    bool glitch = false;
    bool mask = false;
    bool yuv = false; // the picture comes as Y, U and V planes
    bool mesh = false; // the surface has a warp mesh (mode 6: its map, from the triangles)
    bool ycocg = false; // the picture is HAP Q's scaled YCoCg blocks
    unsigned bits() const;
};

// The variants of the surface program, compiled on first use and kept.
class SurfacePrograms {
public:
    explicit SurfacePrograms(QOpenGLExtraFunctions& gl) : gl_(gl) {}
    ~SurfacePrograms();
    SurfacePrograms(const SurfacePrograms&) = delete;
    SurfacePrograms& operator=(const SurfacePrograms&) = delete;

    // Throws RenderError with the "OpenGL shader error: ..." texts.
    const SurfaceProgram& get(const ProgramKey& key);
    void abandon() { programs_.clear(); }

private:
    QOpenGLExtraFunctions& gl_;
    std::map<unsigned, SurfaceProgram> programs_;
};

// Builds a program from two stages; shared with the generator programs. A
// program built before is taken from the installed ProgramBinaryCache when
// the driver accepts it, and a new one is written there.
GLuint buildProgram(QOpenGLExtraFunctions& gl, const char* vertexSource, const char* fragmentSource);

// Uniforms that leave a picture exactly as it is (no effect, no outline, no glitch).
void setNeutralEffects(QOpenGLExtraFunctions& gl, const SurfaceProgram& p);

} // namespace velmora
