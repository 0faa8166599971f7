/*
 * Draws a moving implicit surface as a stack of line contours, one z slice at a time. The
 * constructor lays out a fixed x, y lattice from -1 to 1. For each slice, render samples
 * contourField on that lattice, then drawSlice passes its cells through cellSegments and draws the
 * segments found. The lattice and the segment buffer are reused by the whole stack, so a slice has
 * to be drawn before the next one overwrites its samples.
 */
#include "effects/simple/ContourSlicesEffect.h"

#include <cmath>
#include <cstdio>

#include "gl/GlApi.h"

namespace quorvane {

// The product of the two brackets is negative inside just one shape, which lifts the field above
// 0.002. Inside both it is at most 0.25 x 0.04, and 0.03 times that is 0.0003, so the field stays
// positive. Outside both the field turns negative only once the scaled product exceeds 0.002,
// which makes a smooth bridge where the shapes come close.
float contourField(float x, float y, float z, float a) {
    const float cx = std::cos(a);
    const float cy = 0.5f * std::sin(2.0f * a);
    const float dx = x - cx;
    const float dy = y - cy;
    return 0.002f - 0.03f * (0.25f - (dx * dx + dy * dy + z * z)) * (0.04f - (x * x + y * y));
}

namespace {

// Where the field crosses zero on the edge from corner p to corner q.
void crossing(const GridPoint* c, int p, int q, float* out) {
    // Corner numbers wrap round the cell: 4 to 7 mean corners 0 to 3.
    const GridPoint& a = c[p & 3];
    const GridPoint& b = c[q & 3];
    // One end is inside and the other outside, so the divisor is not zero. Values 1 and -3 give s
    // = -0.25, a point a quarter of the way from p to q.
    const float s = a.value / (b.value - a.value);
    out[0] = a.x - s * (b.x - a.x);
    out[1] = a.y - s * (b.y - a.y);
}

void segment(const GridPoint* c, int p0, int q0, int p1, int q1, float* out) {
    crossing(c, p0, q0, out);
    crossing(c, p1, q1, out + 2);
}

}  // namespace

int cellSegments(const GridPoint corners[4], float out[8]) {
    const int cell =
        corners[0].inside + 2 * corners[1].inside + 4 * corners[2].inside + 8 * corners[3].inside;
    // c + 4 keeps c - 1 and c - 2 non-negative for the corner arithmetic.
    switch (cell) {
        case 1:
        case 2:
        case 4:
        case 8: {  // one corner c inside
            const int c = (cell == 1 ? 0 : cell == 2 ? 1 : cell == 4 ? 2 : 3) + 4;
            segment(corners, c, c + 1, c, c - 1, out);
            return 1;
        }
        case 3:
        case 6:
        case 12:
        case 9: {  // corners c and c + 1 inside
            // Cell 9 has corners 3 and 0 inside: c is 7, and the segment runs from edge 0-1 to
            // edge 3-2.
            const int c = (cell == 3 ? 0 : cell == 6 ? 1 : cell == 12 ? 2 : 3) + 4;
            segment(corners, c + 1, c + 2, c, c - 1, out);
            return 1;
        }
        case 7:
        case 14:
        case 13:
        case 11: {  // all but corner c - 1 inside
            const int c = (cell == 7 ? 0 : cell == 14 ? 1 : cell == 13 ? 2 : 3) + 4;
            segment(corners, c, c - 1, c - 1, c - 2, out);
            return 1;
        }
        case 5:
        case 10: {  // opposite corners c and c + 2, always kept apart
            // For cell 5, c is 4: the first segment cuts off corner 0 and the second cuts off
            // corner 2, through edges 1-2 and 2-3.
            const int c = (cell == 5 ? 0 : 1) + 4;
            segment(corners, c, c + 1, c, c - 1, out);
            segment(corners, c + 1, c + 2, c + 2, c - 1, out + 4);
            return 2;
        }
        default:  // 0 and 15: all outside or all inside
            return 0;
    }
}

ContourSlicesEffect::ContourSlicesEffect(int argument) {
    const ContourSlicesGrid grid = ContourSlicesGrid::unpack(static_cast<std::uint32_t>(argument));
    const std::int32_t gx = grid.columns;
    const std::int32_t gy = grid.rows;
    const std::int32_t gz = grid.slices;
    if (gx < 2 || gy < 2 || gz < 2) {
        // The spacing would divide by zero.
        std::fprintf(stderr, "contour slices: grid %d x %d x %d refused, at least 2 each needed\n",
                     gx, gy, gz);
        return;
    }
    // Stored only after the check: a refused grid leaves the counts at 0, so usable() is false and
    // render returns early.
    nx = gx;
    ny = gy;
    nz = gz;
    sx = 2.0f / static_cast<float>(nx - 1);
    sy = 2.0f / static_cast<float>(ny - 1);
    sz = 2.0f / static_cast<float>(nz - 1);
    gridPoints.resize(static_cast<std::size_t>(nx * ny));
    for (std::int32_t i = 0; i < ny; ++i) {
        for (std::int32_t j = 0; j < nx; ++j) {
            GridPoint& p = gridPoints[static_cast<std::size_t>(i * nx + j)];
            // Centred on 0: with nx = 5, sx is 0.5 and j = 0 to 4 gives -1, -0.5, 0, 0.5 and 1.
            p.x = static_cast<float>(2 * j - nx + 1) * sx * 0.5f;
            p.y = static_cast<float>(2 * i - ny + 1) * sy * 0.5f;
        }
    }
    // Room for two segments of four floats in each cell, so filling the buffer while drawing does
    // not reallocate it.
    segments.reserve(static_cast<std::size_t>((nx - 1) * (ny - 1)) * 2 * 4);
}

float ContourSlicesEffect::sliceZ(std::int32_t k) const {
    return static_cast<float>(2 * k - nz + 1) * sz * 0.5f;
}

void ContourSlicesEffect::render(const EffectState& state) {
    if (!usable()) return;

    // Both matrices are replaced without being saved, so this view stays in place after the
    // effect.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90.0, 1.3333333333333333, 0.05, 6.0);  // 4:3 as a double, whatever the band
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const ContourSlicesSettings settings = ContourSlicesSettings::unpack(state.settings);
    switch (settings.camera) {
        case 0:
            gluLookAt(0.5, static_cast<double>(-0.6f), static_cast<double>(0.9f), 0.001, 0.001,
                      0.001, 0.0, 1.0, 0.0);
            break;
        case 1:
            gluLookAt(0.2, 0.1, -0.1, 0.4, 0.1, 0.0, 0.0, 0.0, 1.0);
            break;
        default:
            break;  // the identity view
    }

    constexpr float byteScale = 0.003921569f;  // 1/255 as a float: a colour byte to 0..1
    lineColor[0] = static_cast<float>(settings.lineColor.red) * byteScale;
    lineColor[1] = static_cast<float>(settings.lineColor.green) * byteScale;
    lineColor[2] = static_cast<float>(settings.lineColor.blue) * byteScale;

    const float a = static_cast<float>(state.value);
    for (std::int32_t k = 0; k < nz; ++k) {
        const float z = sliceZ(k);
        for (GridPoint& p : gridPoints) {
            p.value = contourField(p.x, p.y, z, a);
            p.inside = p.value >= 0.0f ? 1 : 0;
        }
        drawSlice(z);
    }
}

void ContourSlicesEffect::drawSlice(float z) {
    glShadeModel(GL_FLAT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    segments.clear();
    float found[8];
    for (std::int32_t i = 0; i + 1 < ny; ++i) {
        for (std::int32_t j = 0; j + 1 < nx; ++j) {
            // The corners go round the cell, not row by row: cellSegments relies on consecutive
            // corners sharing an edge.
            cellCorners[0] = gridPoints[static_cast<std::size_t>(i * nx + j)];
            cellCorners[1] = gridPoints[static_cast<std::size_t>((i + 1) * nx + j)];
            cellCorners[2] = gridPoints[static_cast<std::size_t>((i + 1) * nx + j + 1)];
            cellCorners[3] = gridPoints[static_cast<std::size_t>(i * nx + j + 1)];
            const int n = cellSegments(cellCorners, found);
            segments.insert(segments.end(), found, found + 4 * n);
        }
    }

    glLineWidth(3.0f);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    // Lines add to what is there, so with the depth test off the order of the slices does not
    // matter. Line smoothing delivers its coverage through alpha, hence the source factor.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(lineColor[0], lineColor[1], lineColor[2], 1.0f);
    glBegin(GL_LINES);
    for (std::size_t s = 0; s + 3 < segments.size(); s += 4) {
        glVertex3f(segments[s], segments[s + 1], z);
        glVertex3f(segments[s + 2], segments[s + 3], z);
    }
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
    glShadeModel(GL_SMOOTH);
}

}  // namespace quorvane
