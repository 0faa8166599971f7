#include "image/Texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "image/GlExtensions.h"
#include "image/Image.h"

namespace quorvane {

namespace {

// The GL names of the textures alive now, in creation order.
std::vector<GLuint>& liveTextureNames() {
    static std::vector<GLuint> names;
    return names;
}

}  // namespace

TextureDesc::TextureDesc(int pixelType_, std::uint8_t* data_, int width_, int height_,
                         bool ownsData_)
    : data(data_), width(width_), height(height_), pixelType(pixelType_), ownsData(ownsData_) {}

TextureDesc::~TextureDesc() {
    if (ownsData) delete[] data;
}

Texture::Texture(TextureDesc* desc_, bool ownsDesc_) : desc(desc_), ownsDesc(ownsDesc_) {
    glGenTextures(1, &glName);
    liveTextureNames().push_back(glName);
    glBindTexture(GL_TEXTURE_2D, glName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!desc || !desc->data || desc->width <= 0 || desc->height <= 0) return;
    GLint internalFormat = 0;
    GLenum format = 0;
    switch (desc->pixelType) {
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
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, desc->width, desc->height, 0, format,
                 GL_UNSIGNED_BYTE, desc->data);
}

Texture::~Texture() {
    auto& names = liveTextureNames();
    const auto it = std::find(names.begin(), names.end(), glName);
    if (it != names.end()) names.erase(it);
    if (ownsDesc) delete desc;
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
    if (!dirty) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColor);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, priority);
    dirty = false;
}

void Texture::applyOnUnit(int unit, int mode, float angle) {
    if (gl::glActiveTextureARB)
        gl::glActiveTextureARB(unit == 0 ? GL_TEXTURE0_ARB : GL_TEXTURE1_ARB);
    envMode = unit == 0 ? GL_MODULATE : GL_ADD;
    dirty = true;
    apply();
    glEnable(GL_TEXTURE_2D);
    applyTexGenMode(mode, angle);
}

std::unique_ptr<Texture> loadTexture(const char* path) {
    Image image(path);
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
    // The description takes over the decoded rows; the palette stays with the image.
    auto* desc = new (std::nothrow)
        TextureDesc(image.pixelType, image.pixels, image.width, image.height, true);
    if (!desc) {
        std::fprintf(stderr, "quorvane: cannot load picture %s: out of memory\n", path);
        return nullptr;
    }
    image.pixels = nullptr;
    auto texture = std::unique_ptr<Texture>(new (std::nothrow) Texture(desc, true));
    if (!texture) {
        delete desc;
        std::fprintf(stderr, "quorvane: cannot load picture %s: out of memory\n", path);
    }
    return texture;
}

void setPlanarTexGen(float x, float y, float z, float scale, bool objectSpace) {
    const float across = std::sqrt(x * x + z * z);
    const float ux = -z / across;
    const float uz = x / across;
    const float wx = -x * y;
    const float wy = x * x + z * z;
    const float wz = -y * z;
    const float wLength = std::sqrt(wx * wx + wy * wy + wz * wz);
    const float k = 1.0f / scale;
    const float sPlane[4] = {k * ux, 0.0f, k * uz, 0.0f};
    const float tPlane[4] = {k * (wx / wLength), k * (wy / wLength), k * (wz / wLength), 0.0f};
    const GLint genMode = objectSpace ? GL_OBJECT_LINEAR : GL_EYE_LINEAR;
    const GLenum plane = objectSpace ? GL_OBJECT_PLANE : GL_EYE_PLANE;
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, genMode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, genMode);
    glTexGenfv(GL_S, plane, sPlane);
    glTexGenfv(GL_T, plane, tPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void setSphereTexGen() {
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}

void applyTexGenMode(int mode, float angle) {
    const double a = angle;
    const double third = 0.33333334f;
    switch (mode) {
        case 1:
            setPlanarTexGen(0.0f, 0.0f, 1.0f, 1.0f, true);
            break;
        case 2:
            setPlanarTexGen(0.0f, 0.0f, 1.0f, 2.0f, false);
            break;
        case 3:
            setSphereTexGen();
            break;
        case 4:
            setPlanarTexGen(static_cast<float>(std::cos(a * 0.5)),
                            static_cast<float>(std::sin(a * 0.5)),
                            static_cast<float>(std::cos(a * third)), 1.0f, true);
            break;
        case 5:
            setPlanarTexGen(static_cast<float>(std::cos(a * 0.5)),
                            static_cast<float>(std::sin(a * 0.5)),
                            static_cast<float>(std::cos(a * third)), 3.0f, false);
            break;
        case 6:
            setPlanarTexGen(static_cast<float>(std::sin(a)), static_cast<float>(-std::cos(a)),
                            static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a) + 4.0),
                            false);
            break;
        case 7:
            setPlanarTexGen(0.0f, static_cast<float>(std::sin(4.0 * a) - 1.0),
                            static_cast<float>(-2.0 - std::cos(2.0 * a)), 1.5f, true);
            break;
        default:
            break;  // 0 and 8 and above: generation stays as it is
    }
}

}  // namespace quorvane
