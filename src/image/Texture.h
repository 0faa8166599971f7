#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gl/GlApi.h"

namespace quorvane {

// Pixel bytes with their size and layout, rows one after another with no gaps.
struct TextureDesc {
    TextureDesc(int pixelType, std::vector<std::uint8_t> data, int width, int height);

    std::vector<std::uint8_t> data;
    int width = 0;
    int height = 0;
    int pixelType = 0;
};

// One OpenGL 2D texture object with its sampling and environment settings, and the pixels it
// was made from. Destruction makes no GL call: the object goes with the context.
class Texture {
  public:
    // Creates the GL object and uploads level 0 (needs a current context). Rgba and
    // RgbaGenerated, Rgb and Luminance descriptions upload; Indexed, anything else and a
    // description with fewer bytes than its size needs leave the object without an image.
    explicit Texture(TextureDesc desc);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    // Sets the environment and binds; sends the sampling parameters only when dirty.
    void apply();

    TextureDesc desc;
    GLuint glName = 0;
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

}  // namespace quorvane
