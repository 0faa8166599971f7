#pragma once

namespace quorvane {

// Width over height of the current viewport; 1 for a viewport without height.
double viewportAspect();

// A perspective projection of `fieldOfView` degrees (vertical) shaped like the current
// viewport, and an identity model-view matrix, which is left current.
void loadPerspectiveFromViewport(double fieldOfView, double zNear, double zFar);

}  // namespace quorvane
