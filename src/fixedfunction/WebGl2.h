/*
 * Declares the constants and C functions through which the fixed-function layer reaches the
 * browser's WebGL 2. Entry points such as glBindTexture in Textures.cpp update State and call the
 * prefixed function of the same name; without the prefix the call would come back to the layer's
 * own definition. The context behind these functions remembers bindings, the active texture unit
 * and the program in use, so calls depend on earlier ones: bind before uploading, compile before
 * linking, link before asking for uniform locations.
 */
#pragma once

// The WebGL 2 calls the fixed-function layer makes. Emscripten exports every WebGL function
// under an emscripten_ prefix as well, which lets our own glEnable & co. call the real ones.

#include <GL/gl.h>

namespace quorvane::webgl {

// Without the GL_ prefix these names stay clear of macros such as GL_ARRAY_BUFFER, which would
// replace the name in the declaration with a number.
inline constexpr GLenum ARRAY_BUFFER = 0x8892;
inline constexpr GLenum ELEMENT_ARRAY_BUFFER = 0x8893;
inline constexpr GLenum STREAM_DRAW = 0x88E0;
inline constexpr GLenum STATIC_DRAW = 0x88E4;
inline constexpr GLenum FRAGMENT_SHADER = 0x8B30;
inline constexpr GLenum VERTEX_SHADER = 0x8B31;
inline constexpr GLenum COMPILE_STATUS = 0x8B81;
inline constexpr GLenum LINK_STATUS = 0x8B82;

}  // namespace quorvane::webgl

extern "C" {
void emscripten_glEnable(GLenum cap);
void emscripten_glDisable(GLenum cap);
void emscripten_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void emscripten_glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void emscripten_glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void emscripten_glClear(GLbitfield mask);
void emscripten_glBlendFunc(GLenum sfactor, GLenum dfactor);
void emscripten_glDepthFunc(GLenum func);
void emscripten_glDepthMask(GLboolean flag);
void emscripten_glCullFace(GLenum mode);
void emscripten_glFlush(void);
void emscripten_glFinish(void);
void emscripten_glPixelStorei(GLenum pname, GLint param);
// Rows are padded to the pack alignment: 5 RGB pixels take 15 bytes, but with alignment 4 the next
// row starts at byte 16.
void emscripten_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, void* pixels);
GLenum emscripten_glGetError(void);
void emscripten_glGetIntegerv(GLenum pname, GLint* data);
void emscripten_glGenTextures(GLsizei n, GLuint* textures);
void emscripten_glDeleteTextures(GLsizei n, const GLuint* textures);
void emscripten_glBindTexture(GLenum target, GLuint texture);
void emscripten_glActiveTexture(GLenum texture);
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels);
void emscripten_glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                    GLint x, GLint y, GLsizei width, GLsizei height);
void emscripten_glTexParameteri(GLenum target, GLenum pname, GLint param);
GLuint emscripten_glCreateShader(GLenum type);
void emscripten_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string,
                               const GLint* length);
// Returns nothing on failure; COMPILE_STATUS has to be queried afterwards, as LINK_STATUS does
// after linking.
void emscripten_glCompileShader(GLuint shader);
void emscripten_glGetShaderiv(GLuint shader, GLenum pname, GLint* params);
void emscripten_glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length,
                                   GLchar* infoLog);
GLuint emscripten_glCreateProgram(void);
void emscripten_glAttachShader(GLuint program, GLuint shader);
void emscripten_glLinkProgram(GLuint program);
void emscripten_glGetProgramiv(GLuint program, GLenum pname, GLint* params);
void emscripten_glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length,
                                    GLchar* infoLog);
void emscripten_glUseProgram(GLuint program);
// Gives -1 for a name the linked program does not use; setting a uniform at -1 is silently
// ignored.
GLint emscripten_glGetUniformLocation(GLuint program, const GLchar* name);
void emscripten_glUniform1i(GLint location, GLint v0);
void emscripten_glUniform1f(GLint location, GLfloat v0);
void emscripten_glUniform2f(GLint location, GLfloat v0, GLfloat v1);
void emscripten_glUniform2i(GLint location, GLint v0, GLint v1);
void emscripten_glUniform4fv(GLint location, GLsizei count, const GLfloat* value);
void emscripten_glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose,
                                   const GLfloat* value);
// One matrix is 16 floats, 64 bytes, read column by column when transpose is GL_FALSE, which is
// how Matrix stores them.
void emscripten_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                   const GLfloat* value);
void emscripten_glGenBuffers(GLsizei n, GLuint* buffers);
void emscripten_glBindBuffer(GLenum target, GLuint buffer);
void emscripten_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
// Writes inside the existing store: offset plus size past its end is an error and nothing is
// written.
void emscripten_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
void emscripten_glDeleteBuffers(GLsizei n, const GLuint* buffers);
void emscripten_glGenVertexArrays(GLsizei n, GLuint* arrays);
// The element array buffer binding belongs to the vertex array, so binding another one also
// changes which indices are used.
void emscripten_glBindVertexArray(GLuint array);
void emscripten_glEnableVertexAttribArray(GLuint index);
void emscripten_glDisableVertexAttribArray(GLuint index);
void emscripten_glVertexAttrib4fv(GLuint index, const GLfloat* v);
// Takes its data from the buffer bound to ARRAY_BUFFER at this call, with `pointer` as a byte
// offset into it. Stride 0 means tightly packed.
void emscripten_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                      GLsizei stride, const void* pointer);
void emscripten_glDrawArrays(GLenum mode, GLint first, GLsizei count);
// `indices` is a byte offset into the bound index buffer. WebGL has no quad mode, so 10 quads
// drawn as triangles need a count of 60.
void emscripten_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
}
