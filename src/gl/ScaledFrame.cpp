/*
 * Renders a frame into an offscreen framebuffer of a chosen size and scales it into the window.
 * loadEntryPoints has to succeed first; then each frame calls bind, draws, and calls present,
 * which copies the picture and leaves the window's framebuffer bound. The buffers are kept between
 * frames and rebuilt when the size or depth changes. The entry points are shared by all
 * ScaledFrame objects, while the buffers belong to each one.
 */
#include "gl/ScaledFrame.h"

#include <initializer_list>

#include "gl/GlApi.h"
#include "gl/Viewport.h"

namespace quorvane {

namespace {

// The framebuffer entry points, in our own names so they never meet the system headers'.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    // All or nothing: the other methods test this once instead of checking each pointer before its
    // call.
    bool complete() const {
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
               deleteRenderbuffers && bindRenderbuffer && renderbufferStorage &&
               framebufferRenderbuffer && checkFramebufferStatus && blitFramebuffer;
    }
};

FramebufferCalls calls;

template <class Proc>
void fetch(Proc& proc, ProcResolver resolve, const char* name) {
    proc = reinterpret_cast<Proc>(resolve(name));
}

// Rounds the request to a format OpenGL offers: 16 or fewer bits give 16, 17 to 31 give 24, and 32
// or more give 32.
GLenum depthFormat(int bits) {
    if (bits <= 16) return GL_DEPTH_COMPONENT16;
    if (bits >= 32) return GL_DEPTH_COMPONENT32;
    return GL_DEPTH_COMPONENT24;
}

}  // namespace

bool ScaledFrame::loadEntryPoints(ProcResolver resolve) {
    // Cleared first, so that an early return leaves no pointers from a previous load and bind
    // reports false.
    calls = {};
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Framebuffer objects are core from OpenGL 3.0. A version string starting "4.6" passes here,
    // while "2.1" or one that starts with a word must list the extension.
    const bool core = version && version[0] >= '3' && version[0] <= '9' && version[1] == '.';
    if (!core && !isExtensionSupported("GL_ARB_framebuffer_object")) return false;
    fetch(calls.genFramebuffers, resolve, "glGenFramebuffers");
    fetch(calls.deleteFramebuffers, resolve, "glDeleteFramebuffers");
    fetch(calls.bindFramebuffer, resolve, "glBindFramebuffer");
    fetch(calls.genRenderbuffers, resolve, "glGenRenderbuffers");
    fetch(calls.deleteRenderbuffers, resolve, "glDeleteRenderbuffers");
    fetch(calls.bindRenderbuffer, resolve, "glBindRenderbuffer");
    fetch(calls.renderbufferStorage, resolve, "glRenderbufferStorage");
    fetch(calls.framebufferRenderbuffer, resolve, "glFramebufferRenderbuffer");
    fetch(calls.checkFramebufferStatus, resolve, "glCheckFramebufferStatus");
    fetch(calls.blitFramebuffer, resolve, "glBlitFramebuffer");
    // A single missing function discards the whole set, so a partly filled table is never used.
    if (!calls.complete()) calls = {};
    return calls.complete();
}

bool ScaledFrame::bind(int width, int height, int depthBits) {
    if (!calls.complete() || width <= 0 || height <= 0) return false;
    // The usual case from frame to frame: nothing about the request has changed, so the existing
    // buffers are bound again with their contents intact.
    if (framebuffer && width == frameWidth && height == frameHeight &&
        depthBits == frameDepthBits) {
        calls.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return true;
    }
    // The old buffers go before new ones are made, as the names below are overwritten.
    release();
    calls.genFramebuffers(1, &framebuffer);
    calls.genRenderbuffers(1, &colorBuffer);
    calls.genRenderbuffers(1, &depthBuffer);
    calls.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    calls.bindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    calls.renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  colorBuffer);
    calls.bindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    // Tries the requested depth first and falls back to 24 bits if the driver finds that
    // combination incomplete. The colour buffer is already attached, so the check judges the whole
    // framebuffer.
    for (const GLenum format :
         {depthFormat(depthBits), static_cast<GLenum>(GL_DEPTH_COMPONENT24)}) {
        calls.renderbufferStorage(GL_RENDERBUFFER, format, width, height);
        calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      depthBuffer);
        if (calls.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) break;
    }
    calls.bindRenderbuffer(GL_RENDERBUFFER, 0);
    // Asked again because the loop also ends when both formats have failed. release then leaves
    // the window's framebuffer bound, so the caller can draw straight to the window.
    if (calls.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return false;
    }
    // Recorded only once the framebuffer is complete; after a failure they stay at zero and the
    // next bind tries afresh.
    frameWidth = width;
    frameHeight = height;
    frameDepthBits = depthBits;
    return true;
}

void ScaledFrame::present(int windowWidth, int windowHeight) {
    if (!framebuffer) return;
    // Only the draw side moves to the window here, so the clear blackens the window, bars
    // included, and not the finished picture.
    calls.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    calls.bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // The letterbox area is worked out for both sizes and one is stretched onto the other, so the
    // frame's own bars are not copied.
    const Viewport from = letterboxViewport(frameWidth, frameHeight);
    const Viewport to = letterboxViewport(windowWidth, windowHeight);
    // Linear filtering is allowed because only colour is copied; OpenGL rejects it for a blit that
    // includes depth.
    calls.blitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, to.x, to.y,
                          to.x + to.width, to.y + to.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    calls.bindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Needs the context that made the buffers to be current. Zeroing the names makes a repeated call
// delete nothing and forces the next bind to build new buffers.
void ScaledFrame::release() {
    if (calls.complete()) {
        calls.bindFramebuffer(GL_FRAMEBUFFER, 0);
        if (framebuffer) calls.deleteFramebuffers(1, &framebuffer);
        if (colorBuffer) calls.deleteRenderbuffers(1, &colorBuffer);
        if (depthBuffer) calls.deleteRenderbuffers(1, &depthBuffer);
    }
    framebuffer = colorBuffer = depthBuffer = 0;
    frameWidth = frameHeight = frameDepthBits = 0;
}

}  // namespace quorvane
