#pragma once
// What the render helper shows and the test expects: an orthographic view straight
// down -Z onto the plane z = 0, so that a point (x, y) of the plane lands on a
// pixel known in advance. Pixels count from the frame's bottom-left corner.
namespace view {

constexpr int kWidth = 240;
constexpr int kHeight = 120;
// The plane's rectangle that fills the frame.
constexpr double kLeft = -3.0, kRight = 3.0, kBottom = -1.5, kTop = 1.5;

constexpr int pixelX(double x) { return static_cast<int>((x - kLeft) / (kRight - kLeft) * kWidth); }
constexpr int pixelY(double y) { return static_cast<int>((y - kBottom) / (kTop - kBottom) * kHeight); }

}  // namespace view
