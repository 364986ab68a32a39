#pragma once
#include <opencv2/core.hpp>

// Synthetic camera pictures with known geometry (colour pictures in red, green, blue order).
namespace synth {

// A dark, slightly noisy bottom-camera picture.
cv::Mat darkPicture(cv::Size size, int seed);
// A light, slightly noisy top-camera picture of the platform.
cv::Mat lightPicture(cv::Size size, int seed);

// A bright rectangle of `length` (along its own x) by `width`, centred at `centre`, turned by
// `degrees` from image +x toward +y, drawn with sub-pixel corners and smooth edges.
void drawPart(cv::Mat& picture, cv::Point2d centre, double length, double width, double degrees, int grey = 210);
// A chip on a light surface: a dark body with a bright terminal at each end of its length.
void drawChip(cv::Mat& picture, cv::Point2d centre, double length, double width, double degrees);
// The template of that chip lying upright, `margin` pixels of plain light surface around it.
cv::Mat chipTemplate(double length, double width, int margin);

// A square grid of `perSide` x `perSide` round dots, `pitch` pixels apart, turned by `degrees`,
// centred at `centre`, of the grey `ink`.
void drawDotGrid(cv::Mat& picture, cv::Point2d centre, double pitch, double diameter, int perSide, double degrees,
                 int ink);

// The origin-style mark (a ring with a cross and a notch, so it has one best place) centred at
// `centre`, dark on light; a lighter `ink` draws it faintly, a `scale` below 1 smaller.
void drawMark(cv::Mat& picture, cv::Point2d centre, int ink = 30, double scale = 1);
// The ring of that mark alone: a look-alike the mark's template matches only in part.
void drawMarkRing(cv::Mat& picture, cv::Point2d centre, int ink = 30, double scale = 1);
// That ring with a round dot where the mark has its notch: a look-alike matching more of the mark,
// still only in part.
void drawRingAndDisc(cv::Mat& picture, cv::Point2d centre);
// Fine structure of a board (a print texture, a hatched copper pour) over `area`: grey levels raised
// and lowered by `amplitude` in squares of `cell` pixels, or (`hatch`) in diagonal lines `cell` wide.
void drawTexture(cv::Mat& picture, cv::Rect area, int amplitude, int cell, bool hatch = false);
// The template of that mark: `side` x `side` pixels, the mark at its centre, on a plain background.
cv::Mat markTemplate(int side);

}  // namespace synth
