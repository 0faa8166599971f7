#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>

namespace quorvane {

// Pixel bytes with their size and layout, rows one after another with no gaps. With
// `ownsData` the description frees `data`, which must then come from new[].
struct TextureDesc {
    TextureDesc(int pixelType, std::uint8_t* data, int width, int height, bool ownsData);
    TextureDesc(const TextureDesc&) = delete;
    TextureDesc& operator=(const TextureDesc&) = delete;
    ~TextureDesc();

    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int pixelType = 0;
    bool ownsData = false;
};

// One OpenGL 2D texture object with its sampling and environment settings. Destruction makes
// no GL call: the object goes with the context.
class Texture {
  public:
    // Creates the GL object and uploads level 0 (needs a current context). Rgba and
    // RgbaGenerated, Rgb and Luminance descriptions upload; Indexed and anything else leave the
    // object without an image.
    Texture(TextureDesc* desc, bool ownsDesc);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    // Sets the environment and binds; sends the sampling parameters only when dirty.
    void apply();
    // Places the texture on unit 0 (modulate) or another unit (add), enables 2D texturing
    // and sets texture coordinate generation `mode` at `angle`.
    void applyOnUnit(int unit, int mode, float angle);

    TextureDesc* desc = nullptr;
    GLuint glName = 0;
    bool ownsDesc = false;
    GLenum wrapS = GL_REPEAT;
    GLenum wrapT = GL_REPEAT;
    GLenum minFilter = GL_LINEAR;
    GLenum magFilter = GL_LINEAR;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float envColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLenum envMode = GL_MODULATE;
    float priority = 1.0f;
    bool dirty = true;
};

// Deletes the GL objects of every texture alive now (needs their context current), for a
// run that tears the effects down and builds them again in the same context: the textures'
// destruction makes no GL call, so without this each build would leave its pictures behind.
// The Texture objects stay valid as memory until they are destroyed.
void deleteTextureObjects();

// The picture at `path` as a texture (bottom row first), or null when it does not load; a
// failure prints one line on stderr naming the file and the reason.
std::unique_ptr<Texture> loadTexture(const char* path);

// Texture coordinate generation for the active unit.
void setPlanarTexGen(float x, float y, float z, float scale, bool objectSpace);
void setSphereTexGen();
// Modes 1..7; 0 and 8 and above leave generation unchanged.
void applyTexGenMode(int mode, float angle);

}  // namespace quorvane
