/*
 * Turns a few control points into camera keys a near-constant straight-line step apart. The points
 * are padded at both ends, the curve through them is sampled densely, and a bisection looks for
 * the step length that just carries the keys from the first sample to the last. Later stages
 * address the curve by a sample index plus a fraction, so a key's position, look point, up and aim
 * come from the same spot. Orientations are built in order, since each takes its sign from the key
 * before it.
 */
#include "CameraPaths.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvane::meshgen {
namespace {

struct Sample {
    V3 eye, look, up;
    double aim;
};

// Barry-Goldman form of the Catmull-Rom segment between p1 and p2 with knots t0..t3.
template <class T>
T catmullRom(const T& p0, const T& p1, const T& p2, const T& p3, double t0, double t1, double t2,
             double t3, double t) {
    // The two weights add up to 1, and a `tt` outside ta..tb extrapolates, which the first round
    // of blends relies on. ta and tb must differ; the minimum knot step in makeCameraPath ensures
    // that.
    auto mix = [](const T& a, const T& b, double ta, double tb, double tt) {
        return a * ((tb - tt) / (tb - ta)) + b * ((tt - ta) / (tb - ta));
    };
    const T a1 = mix(p0, p1, t0, t1, t);
    const T a2 = mix(p1, p2, t1, t2, t);
    const T a3 = mix(p2, p3, t2, t3, t);
    const T b1 = mix(a1, a2, t0, t2, t);
    const T b2 = mix(a2, a3, t1, t3, t);
    // At t = t1 every blend that counts collapses to p1, and at t2 to p2, so the curve passes
    // through the control points themselves.
    return mix(b1, b2, t1, t2, t);
}

std::array<double, 4> quaternionFromAxes(const V3& r, const V3& u, const V3& k) {
    // Rotation matrix with columns r, u, k.
    const double m00 = r.x, m10 = r.y, m20 = r.z;
    const double m01 = u.x, m11 = u.y, m21 = u.z;
    const double m02 = k.x, m12 = k.y, m22 = k.z;
    // For a rotation the trace is 4w² - 1, so a positive one means w is large enough to divide by.
    // Otherwise the largest diagonal entry picks x, y or z, which keeps the divisor s, four times
    // the chosen component, well away from zero. A half turn about z has diagonal (-1, -1, 1) and
    // trace -1, takes the last branch with s = 4 and gives (0, 0, 0, 1).
    const double trace = m00 + m11 + m22;
    std::array<double, 4> q;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        q = {0.25 * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
        q = {(m21 - m12) / s, 0.25 * s, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
        q = {(m02 - m20) / s, (m01 + m10) / s, 0.25 * s, (m12 + m21) / s};
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
        q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25 * s};
    }
    // Takes out the rounding error left by axes that are not perfectly orthonormal.
    const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) c /= l;
    return q;
}

}  // namespace

// Inverse of quaternionFromAxes. q must have unit length, or the axes come out scaled and skewed;
// q and -q give the same axes, because each term multiplies two components.
void cameraAxes(const std::array<double, 4>& q, V3& right, V3& up, V3& back) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    right = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    up = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (w * x + y * z)};
    back = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

std::vector<Key> makeCameraPath(const std::vector<ControlPoint>& points, int keyCount,
                                std::vector<double>* pointValues) {
    // The end extrapolation reads a neighbour of each end point, and the step bound further down
    // divides by keyCount - 1.
    if (points.size() < 2 || keyCount < 2) throw std::runtime_error("a path needs two points");
    // Phantom end points continue the first and last segments.
    std::vector<ControlPoint> p;
    ControlPoint first = points[0], last = points.back();
    // Mirrors the second point through the first: eyes at 0 and 3 give a phantom at -3. Up and aim
    // stay plain copies, as they are blended between real points only.
    first.eye = points[0].eye * 2.0 - points[1].eye;
    first.look = points[0].look * 2.0 - points[1].look;
    last.eye = points.back().eye * 2.0 - points[points.size() - 2].eye;
    last.look = points.back().look * 2.0 - points[points.size() - 2].look;
    p.push_back(first);
    p.insert(p.end(), points.begin(), points.end());
    p.push_back(last);
    std::vector<double> knot(p.size(), 0.0);
    for (std::size_t i = 1; i < p.size(); ++i) {
        // The square root of the distance makes the curve centripetal: points 4 apart are 2 apart
        // in knots. The floor keeps coincident points from giving equal knots and a division by
        // zero in `mix`.
        knot[i] = knot[i - 1] + std::max(1e-3, std::sqrt(length(p[i].eye - p[i - 1].eye)));
    }

    constexpr int samplesPerSpan = 400;
    std::vector<Sample> dense;
    // Each s is a span between two real points with a neighbour on either side; two control points
    // give four padded ones and the single span s = 1.
    for (std::size_t s = 1; s + 2 < p.size(); ++s) {
        // k stops short of the span's end, which is the next span's first sample. Control point i
        // therefore sits at dense index i * samplesPerSpan.
        for (int k = 0; k < samplesPerSpan; ++k) {
            const double t = knot[s] + (knot[s + 1] - knot[s]) * k / samplesPerSpan;
            Sample d;
            d.eye = catmullRom(p[s - 1].eye, p[s].eye, p[s + 1].eye, p[s + 2].eye, knot[s - 1],
                               knot[s], knot[s + 1], knot[s + 2], t);
            d.look = catmullRom(p[s - 1].look, p[s].look, p[s + 1].look, p[s + 2].look, knot[s - 1],
                                knot[s], knot[s + 1], knot[s + 2], t);
            const double f = static_cast<double>(k) / samplesPerSpan;
            // Eases in and out with zero slope at the control points, so up and aim change without
            // a jerk there: f = 0.25 gives 0.15625.
            const double smooth = f * f * (3 - 2 * f);
            d.up = normalize(lerp(p[s].up, p[s + 1].up, smooth));
            d.aim = p[s].aim + (p[s + 1].aim - p[s].aim) * smooth;
            dense.push_back(d);
        }
    }
    {
        // No span follows the last control point, so it is added by hand.
        Sample d{points.back().eye, points.back().look, normalize(points.back().up),
                 points.back().aim};
        dense.push_back(d);
    }
    std::vector<double> arc(dense.size(), 0.0);
    for (std::size_t i = 1; i < dense.size(); ++i)
        arc[i] = arc[i - 1] + length(dense[i].eye - dense[i - 1].eye);

    if (pointValues) {
        pointValues->clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            pointValues->push_back(arc[std::min(dense.size() - 1, i * samplesPerSpan)] /
                                   arc.back());
        }
    }

    // Direction of travel from the samples on both sides, or from one side at the ends of the
    // curve.
    auto tangentAt = [&](std::size_t i) {
        const std::size_t a = i > 0 ? i - 1 : 0, b = std::min(dense.size() - 1, i + 1);
        return normalize(dense[b].eye - dense[a].eye);
    };

    // The effect moves in straight lines between keys, so the keys are placed at equal
    // straight-line steps (found by bisection on the step) rather than equal arc lengths.
    struct Place {
        // A spot between dense[j] and dense[j + 1], so j may be at most dense.size() - 2.
        std::size_t j;
        double f;
    };
    auto pointAt = [&](const Place& at) {
        return lerp(dense[at.j].eye, dense[at.j + 1].eye, at.f);
    };
    // Lays out keyCount places with steps of h and tells whether they fit on the curve. On false,
    // `out` holds fewer places than keys.
    auto walk = [&](double h, std::vector<Place>& out) {
        out.assign(1, Place{0, 0.0});
        std::size_t j = 0;
        for (int k = 1; k < keyCount; ++k) {
            const V3 from = pointAt(out.back());
            // First dense sample at least h away, then the exact crossing inside its segment.
            std::size_t i = out.back().j + 1;
            while (i < dense.size() && length(dense[i].eye - from) < h) ++i;
            if (i >= dense.size()) return false;
            double lo = 0.0, hi = 1.0;
            for (int it = 0; it < 40; ++it) {
                const double mid = 0.5 * (lo + hi);
                if (length(lerp(dense[i - 1].eye, dense[i].eye, mid) - from) < h)
                    lo = mid;
                else
                    hi = mid;
            }
            j = i - 1;
            out.push_back(Place{j, 0.5 * (lo + hi)});
            if (j + 1 >= dense.size()) return false;
        }
        return true;
    };
    std::vector<Place> places;
    // A straight step is never longer than the curve it spans, so half as much again as an even
    // share of the arc cannot fit and bounds the search from above. An arc of 30 with 11 keys
    // starts from 4.5.
    double hLo = 0.0, hHi = arc.back() / (keyCount - 1) * 1.5;
    for (int it = 0; it < 60; ++it) {
        const double h = 0.5 * (hLo + hHi);
        if (walk(h, places))
            hLo = h;
        else
            hHi = h;
    }
    // The last trial may have failed and left `places` short, so the largest step known to fit is
    // walked again.
    walk(hLo, places);
    // Pins the last key to the end of the curve, taking up what the bisection left over. Fraction
    // 1 of the last segment keeps j + 1 in range.
    places.back() = Place{dense.size() - 2, 1.0};

    std::vector<Key> keys;
    for (int k = 0; k < keyCount; ++k) {
        const std::size_t j = places[k].j;
        const double f = places[k].f;
        const V3 eye = lerp(dense[j].eye, dense[j + 1].eye, f);
        const V3 look = lerp(dense[j].look, dense[j + 1].look, f);
        const V3 upHint = normalize(lerp(dense[j].up, dense[j + 1].up, f));
        const double aim = dense[j].aim + (dense[j + 1].aim - dense[j].aim) * f;
        const V3 toLook = normalize(look - eye);
        const V3 along = normalize(lerp(tangentAt(j), tangentAt(j + 1), f));
        const V3 forward = normalize(toLook * aim + along * (1.0 - aim));
        const V3 back = -forward;
        // The camera looks along -back. Looking along +y with up at +z, back is (0, -1, 0) and
        // right comes out as (1, 0, 0). The hint must not be parallel to the view, where the cross
        // product has no direction.
        const V3 right = normalize(cross(upHint, back));
        const V3 up = cross(back, right);
        Key key;
        key.position = eye;
        key.orientation = quaternionFromAxes(right, up, back);
        if (!keys.empty()) {
            const auto& prev = keys.back().orientation;
            double d = 0;
            for (int c = 0; c < 4; ++c) d += prev[c] * key.orientation[c];
            // q and -q are the same rotation, but blending between opposite signs would turn the
            // long way round. `prev` has had its own sign settled already, so the choice carries
            // along the path.
            if (d < 0) {
                for (double& c : key.orientation) c = -c;
            }
        }
        keys.push_back(key);
    }
    return keys;
}

}  // namespace quorvane::meshgen
