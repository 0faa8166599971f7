// The model-view, projection and texture matrix stacks, the calls that load and multiply
// them, and the GLU calls that build a perspective, an orthographic projection and a look-at.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fixedfunction/State.h"

namespace quorvane::fixedfunction {

// Matrices are column-major, so column c, row r sits at m[c * 4 + r]. The product a * b applies b
// to a vector first and a second. The result is built in a local, so a caller may assign it back
// to one of the operands.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // Row of a times column of b: for row 0, column 3, the sum is a[0]*b[12] + a[4]*b[13]
            // + a[8]*b[14] + a[12]*b[15], stored at index 12.
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    }
    return r;
}

// Inverts by cofactors: inv holds the signed 3x3 minors already transposed, and dividing each by
// the determinant gives the inverse.
Matrix inverse(const Matrix& matrix) {
    const float* m = matrix.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first column, reusing the four cofactors that belong to it instead of
    // computing new minors.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Matrix r;
    // A singular matrix has no inverse; the result is then a default Matrix, the same value
    // glLoadIdentity loads, and no division by zero takes place.
    if (det == 0.0f) return r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

// Treats in as a column vector. The two arrays must not overlap, because out[0] is written while
// in[0] is still needed for the later rows.
void transform(const Matrix& a, const float in[4], float out[4]) {
    for (int row = 0; row < 4; ++row) {
        out[row] =
            a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
    }
}

namespace {

// Picks the stack that the load, multiply, push and pop calls act on. The default case is the
// model-view, as glMatrixMode lets no other mode through.
std::vector<Matrix>& currentStack() {
    State& s = state();
    switch (s.matrixMode) {
        case GL_PROJECTION:
            return s.projection;
        case GL_TEXTURE:
            return s.textureMatrix;
        default:
            return s.modelView;
    }
}

// back() needs a non-empty stack, which is why glPopMatrix refuses to remove the last entry.
Matrix& currentMatrix() { return currentStack().back(); }

// The new matrix goes on the right, so the transform issued last reaches the vertices first.
void multiplyCurrent(const Matrix& m) { currentMatrix() = multiply(currentMatrix(), m); }

}  // namespace

}  // namespace quorvane::fixedfunction

using namespace quorvane::fixedfunction;

extern "C" {

void glMatrixMode(GLenum mode) {
    // A bad mode is recorded as an error and the previous mode stays in force.
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
        setError(GL_INVALID_ENUM);
        return;
    }
    state().matrixMode = mode;
}

void glLoadIdentity(void) { currentMatrix() = Matrix{}; }

// Copies sizeof(Matrix) bytes, so m must point at 16 column-major floats and Matrix must hold
// nothing but its elements.
void glLoadMatrixf(const GLfloat* m) { std::memcpy(currentMatrix().m, m, sizeof(Matrix)); }

void glLoadMatrixd(const GLdouble* m) {
    Matrix& c = currentMatrix();
    for (int i = 0; i < 16; ++i) c.m[i] = static_cast<float>(m[i]);
}

void glMultMatrixf(const GLfloat* m) {
    Matrix b;
    std::memcpy(b.m, m, sizeof b.m);
    multiplyCurrent(b);
}

void glMultMatrixd(const GLdouble* m) {
    Matrix b;
    for (int i = 0; i < 16; ++i) b.m[i] = static_cast<float>(m[i]);
    multiplyCurrent(b);
}

void glPushMatrix(void) {
    std::vector<Matrix>& stack = currentStack();
    // The stack holds at most 32 matrices; a push beyond that leaves it untouched and records the
    // overflow.
    if (stack.size() >= 32) {
        setError(GL_STACK_OVERFLOW);
        return;
    }
    // Duplicates the top, so later changes work on the copy and a pop brings the old matrix back.
    // Growing the vector may move its elements, so a reference from currentMatrix() must not be
    // kept across a push.
    stack.push_back(stack.back());
}

void glPopMatrix(void) {
    std::vector<Matrix>& stack = currentStack();
    if (stack.size() <= 1) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    stack.pop_back();
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    // Relies on a new Matrix being the identity: only the last column is filled in, and the point
    // (0, 0, 0) moves to (x, y, z).
    Matrix t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multiplyCurrent(t);
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    glTranslatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// Builds the axis-angle rotation, with the angle in degrees. For 90 about z, c = 0, s = 1 and k =
// 1, so m[1] = 1 and m[4] = -1: the x axis turns onto the y axis.
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis gives no direction to turn about, so the current matrix is left alone and the
    // divisions below are avoided.
    if (length == 0.0f) return;
    x /= length;
    y /= length;
    z /= length;
    const float radians = angle * 3.14159265358979323846f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians), k = 1.0f - c;
    Matrix r;
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    multiplyCurrent(r);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    Matrix m;
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    multiplyCurrent(m);
}

// Maps the box onto -1..1 on each axis. With left 0 and right 640, m[0] = 2/640 and m[12] = -1, so
// x = 0 lands on -1 and x = 640 on 1. The z scale is negated because the eye looks down -z: z =
// -zNear becomes -1.
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
             GLdouble zFar) {
    // Equal bounds would divide by zero below.
    if (left == right || bottom == top || zNear == zFar) {
        setError(GL_INVALID_VALUE);
        return;
    }
    Matrix m;
    m.m[0] = static_cast<float>(2.0 / (right - left));
    m.m[5] = static_cast<float>(2.0 / (top - bottom));
    m.m[10] = static_cast<float>(-2.0 / (zFar - zNear));
    m.m[12] = static_cast<float>(-(right + left) / (right - left));
    m.m[13] = static_cast<float>(-(top + bottom) / (top - bottom));
    m.m[14] = static_cast<float>(-(zFar + zNear) / (zFar - zNear));
    multiplyCurrent(m);
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
               GLdouble zFar) {
    // Both distances must be positive, as the eye sits at the apex of the frustum.
    if (zNear <= 0.0 || zFar <= 0.0 || left == right || bottom == top || zNear == zFar) {
        setError(GL_INVALID_VALUE);
        return;
    }
    Matrix m;
    m.m[0] = static_cast<float>(2.0 * zNear / (right - left));
    m.m[5] = static_cast<float>(2.0 * zNear / (top - bottom));
    m.m[8] = static_cast<float>((right + left) / (right - left));
    m.m[9] = static_cast<float>((top + bottom) / (top - bottom));
    m.m[10] = static_cast<float>(-(zFar + zNear) / (zFar - zNear));
    // Makes clip w equal to -z in eye space, which gives the perspective divide; m[15] must then
    // be cleared of the identity's 1. With near 1 and far 3, m[10] = -2 and m[14] = -3, so z = -1
    // gives -1/1 and z = -3 gives 3/3.
    m.m[11] = -1.0f;
    m.m[14] = static_cast<float>(-2.0 * zFar * zNear / (zFar - zNear));
    m.m[15] = 0.0f;
    multiplyCurrent(m);
}

// GLU, as Mesa's GLU computes it: float vectors for the look-at, doubles for the perspective.

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    // Half the vertical angle, in radians. For fovy 90 the cotangent is 1, and an aspect of 2 then
    // makes m[0] 0.5.
    const double radians = fovy / 2 * 3.14159265358979323846 / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    // These values would divide by zero. Unlike glFrustum, this returns without recording an
    // error, and the current matrix stays as it was.
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    m[15] = 0;
    glMultMatrixd(m);
}

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    const auto normalize = [](float v[3]) {
        const float r = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        // A zero vector is left as it is instead of being divided by its length.
        if (r == 0.0f) return;
        v[0] /= r;
        v[1] /= r;
        v[2] /= r;
    };
    const auto cross = [](const float a[3], const float b[3], float out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    float forward[3] = {static_cast<float>(centerX - eyeX), static_cast<float>(centerY - eyeY),
                        static_cast<float>(centerZ - eyeZ)};
    float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
    float side[3];
    // The order matters: side is normalised because forward and up need not be perpendicular, and
    // up is then rebuilt from two perpendicular unit vectors, so it needs no normalising. The
    // given up must not be parallel to the view direction, or side comes out zero.
    normalize(forward);
    cross(forward, up, side);
    normalize(side);
    cross(side, forward, up);
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The three axes fill the rows, not the columns, which turns world directions into eye
    // directions. Forward is negated because the eye looks down -z.
    m[0] = side[0];
    m[4] = side[1];
    m[8] = side[2];
    m[1] = up[0];
    m[5] = up[1];
    m[9] = up[2];
    m[2] = -forward[0];
    m[6] = -forward[1];
    m[10] = -forward[2];
    glMultMatrixf(m);
    // Multiplied in after the rotation, so points are first shifted to put the eye at the origin.
    // With the eye at (0, 0, 5) looking at the origin and up along y, the rotation is the identity
    // and the origin lands at z = -5.
    glTranslated(-eyeX, -eyeY, -eyeZ);
}

void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    // Near -1 and far 1 put geometry drawn at z = 0 in the middle of the depth range.
    glOrtho(left, right, bottom, top, -1, 1);
}

}  // extern "C"
