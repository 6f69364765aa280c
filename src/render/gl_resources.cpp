/*
 * Creates textures and shader programs, and turns GL failures into RenderError with the driver's
 * log where there is one. SurfacePrograms::get reduces a ProgramKey to a number, looks it up, and
 * on a miss writes the key as #define lines ahead of the shared fragment source. buildProgram then
 * takes the program from the binary cache or compiles and links it, and get records the uniform
 * locations. Everything here uses the context behind the gl reference it was given, which must be
 * current.
 */
#include "render/gl_resources.hpp"

#include "render/program_binary_cache.hpp"

#include <vector>

namespace velmora {

extern const char* const kSurfaceVertexShader;
extern const char* const kSurfaceMeshVertexShader;
extern const char* const kSurfaceFragmentShader;

// The new texture stays bound to GL_TEXTURE_2D on the active unit, replacing what was bound there.
GlTexture::GlTexture(QOpenGLExtraFunctions& gl, const std::string& role) : gl_(gl) {
    gl_.glGenTextures(1, &id_);
    if (id_ == 0) throw RenderError("OpenGL: impossible de créer la texture" + (role.empty() ? "" : " " + role));
    gl_.glBindTexture(GL_TEXTURE_2D, id_);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Level 0 is declared the last level, since no smaller one is ever filled.
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

GlTexture::~GlTexture() {
    // The id is 0 after abandon, and then nothing is deleted.
    if (id_ != 0) gl_.glDeleteTextures(1, &id_);
}

void GlTexture::allocate(int width, int height) {
    gl_.glBindTexture(GL_TEXTURE_2D, id_);
    // The null pointer reserves storage without filling it: the contents are undefined until
    // something is drawn or uploaded. The texture is left bound.
    gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

namespace {

GLuint compileStage(QOpenGLExtraFunctions& gl, GLenum stage, const char* source) {
    const GLuint shader = gl.glCreateShader(stage);
    if (shader == 0) throw RenderError("OpenGL shader error: impossible de créer le shader");
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one zeroed byte, so log.data() is still a valid empty string when the driver
        // reports a length of 0.
        std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
        gl.glDeleteShader(shader);
        throw RenderError(std::string("OpenGL shader error: échec de compilation (") +
                          (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + ")\n" + log.data());
    }
    return shader;
}

} // namespace

// Returns a linked program that the caller owns, or throws with nothing left behind. A cached
// program skips compiling and linking altogether; its attribute slots were fixed when the stored
// binary was linked.
GLuint buildProgram(QOpenGLExtraFunctions& gl, const char* vertexSource, const char* fragmentSource) {
    const std::shared_ptr<ProgramBinaryCache> cache = ProgramBinaryCache::installed();
    if (cache) {
        if (const GLuint cached = cache->load(gl, vertexSource, fragmentSource)) return cached;
    }
    const GLuint program = gl.glCreateProgram();
    if (program == 0) throw RenderError("OpenGL shader error: impossible de créer le programme");
    GLuint vs = 0;
    GLuint fs = 0;
    try {
        vs = compileStage(gl, GL_VERTEX_SHADER, vertexSource);
        fs = compileStage(gl, GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        // vs is nonzero only when the vertex stage compiled and the fragment stage then failed. A
        // stage that fails deletes its own shader before throwing.
        if (vs) gl.glDeleteShader(vs);
        gl.glDeleteProgram(program);
        throw;
    }
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    // Attribute slots take effect at link time, so this has to come before glLinkProgram. Slot 0
    // is the one the compositor's quad feeds.
    gl.glBindAttribLocation(program, 0, "aPosition");
    const bool keep = cache && ProgramBinaryCache::driverOffersBinaries(gl);
    // The hint also counts only if set before linking; it tells the driver that the binary will be
    // asked for afterwards.
    if (keep) gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    gl.glLinkProgram(program);
    // Shaders still attached are only marked here, and go when the program is deleted, so both
    // outcomes of the link are covered.
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint ok = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        gl.glGetProgramInfoLog(program, length, nullptr, log.data());
        gl.glDeleteProgram(program);
        throw RenderError(std::string("OpenGL shader error: échec de link du programme\n") + log.data());
    }
    if (keep) cache->store(gl, program, vertexSource, fragmentSource);
    return program;
}

// Packs the key into one map index. The mode has the low three bits, so it must stay within 0 to
// 7: a mode of 8 would give the same number as mode 0 with blur. Mode 6 with mesh gives 6 + 1024 =
// 1030. A new field needs its own bit here as well as its #define in get, or two different
// variants would share one program.
unsigned ProgramKey::bits() const {
    return static_cast<unsigned>(mode) | (blur ? 1u << 3 : 0u) | (noise ? 1u << 4 : 0u) | (outline ? 1u << 5 : 0u) |
           (flow ? 1u << 6 : 0u) | (glitch ? 1u << 7 : 0u) | (mask ? 1u << 8 : 0u) | (yuv ? 1u << 9 : 0u) |
           (mesh ? 1u << 10 : 0u) | (ycocg ? 1u << 11 : 0u);
}

SurfacePrograms::~SurfacePrograms() {
    for (auto& [bits, p] : programs_) gl_.glDeleteProgram(p.program);
}

// The returned reference stays valid while other variants are added, because a std::map does not
// move its entries; abandon or destruction ends it. If the build throws, nothing is stored and the
// next call tries again.
const SurfaceProgram& SurfacePrograms::get(const ProgramKey& key) {
    const unsigned bits = key.bits();
    if (const auto it = programs_.find(bits); it != programs_.end()) return it->second;
    // GLSL wants #version ahead of everything but comments and blank space, so the defines follow
    // it and the shared source comes last.
    std::string source = "#version 330 core\n";
    source += "#define MODE " + std::to_string(key.mode) + "\n";
    source += std::string("#define USE_BLUR ") + (key.blur ? "1" : "0") + "\n";
    source += std::string("#define USE_NOISE ") + (key.noise ? "1" : "0") + "\n";
    source += std::string("#define USE_OUTLINE ") + (key.outline ? "1" : "0") + "\n";
    source += std::string("#define USE_FLOW ") + (key.flow ? "1" : "0") + "\n";
    source += std::string("#define USE_GLITCH ") + (key.glitch ? "1" : "0") + "\n";
    source += std::string("#define USE_MASK ") + (key.mask ? "1" : "0") + "\n";
    source += std::string("#define USE_YUV ") + (key.yuv ? "1" : "0") + "\n";
    source += std::string("#define USE_MESH ") + (key.mesh ? "1" : "0") + "\n";
    source += std::string("#define USE_YCOCG ") + (key.ycocg ? "1" : "0") + "\n";
    source += kSurfaceFragmentShader;

    SurfaceProgram p;
    // Only a mesh's map is drawn from the mesh's triangles; a meshed surface
    // itself is drawn over the canvas quad, reading that map.
    const bool triangles = key.mesh && key.mode == 6;
    p.program = buildProgram(gl_, triangles ? kSurfaceMeshVertexShader : kSurfaceVertexShader, source.c_str());
    auto& gl = gl_;
    // A uniform the variant does not use yields -1, and glUniform calls silently ignore that
    // location, so callers can set values without checking the variant.
    auto at = [&](const char* name) { return gl.glGetUniformLocation(p.program, name); };
    p.uTexture = at("uTexture");
    p.uMask = at("uMask");
    p.uHinv = at("uHinv");
    p.uOpacity = at("uOpacity");
    p.uMode = at("uMode");
    p.uColor = at("uColor");
    p.uUseMask = at("uUseMask");
    p.uBrightness = at("uBrightness");
    p.uContrast = at("uContrast");
    p.uSaturation = at("uSaturation");
    p.uBlur = at("uBlur");
    p.uNoise = at("uNoise");
    p.uNoiseSeed = at("uNoiseSeed");
    p.uTime = at("uTime");
    p.uOutline = at("uOutline");
    p.uOutlineWidth = at("uOutlineWidth");
    p.uOutlineColor = at("uOutlineColor");
    p.uOutlineFlow = at("uOutlineFlow");
    p.uOutlineBoost = at("uOutlineBoost");
    p.uGlitch = at("uGlitch");
    p.uGlitchSize = at("uGlitchSize");
    p.uGlitchSplit = at("uGlitchSplit");
    p.uGlitchRate = at("uGlitchRate");
    p.uPlaneU = at("uPlaneU");
    p.uPlaneV = at("uPlaneV");
    p.uYuvMatrix = at("uYuvMatrix");
    p.uYuvOffset = at("uYuvOffset");
    const GLint warpMap = at("uWarpMap");
    // Sampler units are part of the program's state, so setting them once is enough: picture 0,
    // mask 1, U and V planes 2 and 3, warp map 4. The program stays in use afterwards, but only
    // when it was just built.
    gl.glUseProgram(p.program);
    gl.glUniform1i(p.uTexture, 0);
    gl.glUniform1i(p.uMask, 1);
    gl.glUniform1i(p.uPlaneU, 2);
    gl.glUniform1i(p.uPlaneV, 3);
    gl.glUniform1i(warpMap, 4);
    return programs_.emplace(bits, p).first->second;
}

// Writes to the program in use, so p must be the current one. Uniforms left out here, such as
// uMode, uColor and uHinv, keep their earlier values.
void setNeutralEffects(QOpenGLExtraFunctions& gl, const SurfaceProgram& p) {
    gl.glUniform1f(p.uBrightness, 1.0f);
    gl.glUniform1f(p.uContrast, 1.0f);
    gl.glUniform1f(p.uSaturation, 1.0f);
    gl.glUniform1f(p.uBlur, 0.0f);
    gl.glUniform1f(p.uNoise, 0.0f);
    gl.glUniform1f(p.uNoiseSeed, 0.0f);
    gl.glUniform1f(p.uOutline, 0.0f);
    gl.glUniform1f(p.uOutlineBoost, 0.0f);
    gl.glUniform1f(p.uGlitch, 0.0f);
    gl.glUniform1f(p.uOpacity, 1.0f);
    gl.glUniform1i(p.uUseMask, 0);
}

} // namespace velmora
