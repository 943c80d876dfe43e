#pragma once
// What the render helper shows and the test expects: an orthographic view onto a
// plane through the origin, so that a point of the plane lands on a pixel known in
// advance. Pixels count from the frame's bottom-left corner.
//   "down":  straight down -Z onto z = 0, Y up the frame; a point (x, y) of the plane
//            is at the frame's (x, y).
//   "front": along +Y onto y = 0, Z up the frame, as OpenSceneGraph's viewers look
//            at a scene, which they take to be Z-up; a point (x, z) of the plane is
//            at the frame's (x, y).
namespace view {

constexpr int kWidth = 240;
constexpr int kHeight = 120;
// The plane's rectangle that fills the frame.
constexpr double kLeft = -3.0, kRight = 3.0, kBottom = -1.5, kTop = 1.5;

constexpr int pixelX(double x) { return static_cast<int>((x - kLeft) / (kRight - kLeft) * kWidth); }
constexpr int pixelY(double y) { return static_cast<int>((y - kBottom) / (kTop - kBottom) * kHeight); }

}  // namespace view
