/*
 * Turns picture files into OpenGL textures and keeps a list of the texture names alive.
 * loadTexture decodes a file into an Image, flips it and moves its pixels into a Texture, whose
 * constructor uploads them; apply then binds it for drawing. The constructor adds to the shared
 * list, the destructor takes away, and deleteTextureObjects uses it to free the GL objects.
 */
#include "image/Texture.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "gl/GlApi.h"
#include "image/Image.h"

namespace quorvane {

namespace {

// The GL names of the textures alive now, in creation order.
std::vector<GLuint>& liveTextureNames() {
    static std::vector<GLuint> names;
    return names;
}

}  // namespace

TextureDesc::TextureDesc(int pixelType_, std::vector<std::uint8_t> data_, int width_, int height_)
    : data(std::move(data_)), width(width_), height(height_), pixelType(pixelType_) {}

Texture::Texture(TextureDesc desc_) : desc(std::move(desc_)) {
    glGenTextures(1, &glName);
    // Listed before the early returns below, so an object left without an image is still deleted
    // by deleteTextureObjects.
    liveTextureNames().push_back(glName);
    glBindTexture(GL_TEXTURE_2D, glName);
    // Rows have no padding. At the default alignment of 4, an Rgb row 5 pixels wide would be read
    // as 16 bytes instead of 15.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (desc.width <= 0 || desc.height <= 0) return;
    const std::size_t needed = static_cast<std::size_t>(desc.width) *
                               static_cast<std::size_t>(desc.height) *
                               static_cast<std::size_t>(bytesPerPixel(desc.pixelType));
    // An unknown pixel type has 0 bytes per pixel and stops here; Indexed has 1, so it can pass
    // and ends in the switch's default.
    if (needed == 0 || desc.data.size() < needed) return;
    GLint internalFormat = 0;
    GLenum format = 0;
    switch (desc.pixelType) {
        case Rgba:
        case RgbaGenerated:
            internalFormat = GL_RGBA;
            format = GL_RGBA;
            break;
        case Rgb:
            internalFormat = GL_RGBA;
            format = GL_RGB;
            break;
        case Luminance:
            internalFormat = GL_LUMINANCE;
            format = GL_LUMINANCE;
            break;
        default:
            return;  // palette pictures and unknown layouts: an object without an image
    }
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, desc.width, desc.height, 0, format,
                 GL_UNSIGNED_BYTE, desc.data.data());
}

Texture::~Texture() {
    auto& names = liveTextureNames();
    const auto it = std::find(names.begin(), names.end(), glName);
    if (it != names.end()) names.erase(it);
}

void deleteTextureObjects() {
    auto& names = liveTextureNames();
    if (!names.empty()) glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    names.clear();
}

void Texture::apply() {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(envMode));
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);
    glBindTexture(GL_TEXTURE_2D, glName);
    // The environment belongs to the texture unit and is sent each time. Sampling settings stay in
    // the bound texture object, so code that changes one after the first apply must set dirty
    // again.
    if (!dirty) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
    // Only level 0 is uploaded, so a mipmap filter here would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColor);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, priority);
    dirty = false;
}

std::unique_ptr<Texture> loadTexture(const char* path) {
    Image image(path);
    // Relies on the enum order: Empty is 0 and the usable layouts run from 1 to 5.
    if (image.pixelType < Rgba || image.pixelType > Luminance) {
        std::fprintf(stderr, "quorvane: cannot load picture %s: %s\n", path ? path : "(none)",
                     image.error.c_str());
        std::fflush(stderr);
        return nullptr;
    }
    if (!image.warning.empty()) {
        std::fprintf(stderr, "quorvane: picture %s: %s (shown anyway)\n", path,
                     image.warning.c_str());
        std::fflush(stderr);
    }
    image.flipVertically();
    try {
        // The description takes the decoded rows over; the palette stays with the image.
        return std::make_unique<Texture>(
            TextureDesc(image.pixelType, std::move(image.pixels), image.width, image.height));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorvane: cannot load picture %s: out of memory\n", path);
        std::fflush(stderr);
        return nullptr;
    }
}

}  // namespace quorvane
