#pragma once
#include <opencv2/core/matx.hpp>
#include <opencv2/core/types.hpp>

// How camera pictures relate to the gantry. Everything that renders, turns or measures camera
// pictures (the procedures, the live view, the simulator's cameras) follows this one page.
//
// Pixel coordinates
//   x runs right (column), y runs down (row); the centre of the top-left pixel is (0, 0), so the
//   centre of a W x H picture is ((W - 1) / 2, (H - 1) / 2). Positions the procedures return are
//   in these coordinates, with fractions.
//
// Raw frame and processed picture
//   A camera delivers raw frames (2048 x 1536). Procedures measure in the processed picture,
//   which is exactly what the live view shows for the camera's preview channel:
//     top camera ("Ucam"):    the raw frame turned by -(ucamRotation) - 180 degrees, then the
//                             1400 x 1400 square whose top-left corner is (w / 2 - 700, h / 2 - 700)
//                             of the turned picture (integer halves);
//     bottom camera ("Dcam"): the raw frame mirrored top to bottom, turned by -(dcamRotation)
//                             degrees, then the 1536 x 1536 square at (w / 2 - 768, h / 2 - 768).
//   "Turned by a" is Qt's rotate(a): the picture turns from +x toward +y, clockwise on screen; the
//   turned picture is the bounding box of the turned frame, its uncovered corners black.
//   "ucam_rotate" and "dcam_rotate" produce these pictures, so the preview channels and the
//   procedures' own frames agree to within a pixel (the procedures are exact for quarter turns).
//
// Gantry directions (processed picture)
//   Top camera: it looks down, so its picture shows the machine as from above, as the operator
//   sees it on the live view and the machine map draws it: image +x is gantry +X, image +y (down
//   on screen) is gantry -Y, so +Y points up. The picture's centre is the point the camera looks
//   at (the camera position). A mark shown above the centre lies at a larger gantry Y, and a turn
//   from gantry +X toward +Y shows counter-clockwise on screen: measured in the picture (from +x
//   toward +y) it is the negative angle. ucamToGantry and ucamAngleToGantry turn what is measured
//   in the picture into gantry terms; the procedures that measure top-camera pictures report
//   through them.
//   Bottom camera: the picture shows the nozzle as seen from below, the sense the camera
//   alignment's arithmetic takes its centres in: image +x is gantry +X and image +y is gantry +Y,
//   same signs, no swap. A part that sits +d mm (gantry) from the nozzle axis appears
//   d * 100 / dcamScale pixels from the axis's image point, in the same direction. Angles
//   measured in its picture run from +x toward +y, the sense of a positive nozzle angle: a nozzle
//   turned by +a degrees turns its part from gantry +X toward gantry +Y.
//
// Scale
//   ucamScale and dcamScale are hundredths of a millimetre per processed-picture pixel:
//   millimetres = pixels * scale / 100; encoder counts = millimetres * linScale.
//
// What the procedures return
//   "match_temp": CenterX, CenterY = centre of the found template minus the picture's centre, in
//   pixels and in gantry terms (ucamToGantry): the mark's offset from the camera position along
//   gantry X and Y (camera position + offset * ucamScale / 100 = the mark's position in mm). The
//   place taken is the one nearest the centre among those whose normalised correlation reaches
//   the file's MinScore and lies within its Margin of the best place's; Matched is 0, with both
//   offsets 0, when none does or the next nearest of them lies less than Apart times as far from
//   the centre. PlacesX, PlacesY list every place reaching MinScore in the same terms, best first,
//   with Scores, the score each is weighed by.
//   "dcam_chip_Threshold": the largest bright blob wholly inside the circle (RoiX, RoiY, Radius)
//   is fitted with a rectangle. MidX, MidY: its centre in pixels. Rotation: the angle of the
//   side nearest to image x, in (-45, 45] degrees. Hsize: the length of that side; Vsize: the
//   other side. RefFix: Rotation moved by a multiple of 90 degrees to lie within 45 degrees of
//   Ref, so Ref - RefFix is the turn still needed. Result 0 (all numbers 0) when no part is found.
//
// What a camera therefore renders (a simulator's view)
//   Top camera with ucamRotation 0: the raw frame is the processed picture turned by 180 degrees:
//   raw +x runs toward gantry -X, raw +y toward gantry +Y, and the camera position projects to
//   the raw frame's centre. Bottom camera with dcamRotation 0: raw +x runs toward gantry +X, raw
//   +y toward gantry -Y, the nozzle axis at the raw frame's centre unless calibrated otherwise.
//   For other rotations use pictureToRaw below. A raw pixel is as large as a processed one (the
//   processing only turns, mirrors and cuts), so a camera renders at scale / 100 mm per pixel.
//   What the procedures need to see: the bottom camera shows the held part bright (around 200 of
//   255) on a dark background (around 25), an empty nozzle shows nothing bright of more than
//   64 square pixels inside the search circle; the top camera shows marks as they look in
//   their template images (the origin mark as in "temp/wc1_0.png"), upright in the processed
//   picture and at the same scale.
namespace vision::axes {

constexpr int kUcamSquare = 1400;
constexpr int kDcamSquare = 1536;

// Raw-frame pixel coordinates to processed-picture coordinates and back, for one raw size and
// rotation setting.
struct PictureGeometry
{
    cv::Size picture;
    cv::Matx23d rawToPicture;
    cv::Matx23d pictureToRaw;
    cv::Point2d toPicture(cv::Point2d raw) const;
    cv::Point2d toRaw(cv::Point2d picture) const;
};

PictureGeometry ucamGeometry(cv::Size raw, double ucamRotation);
PictureGeometry dcamGeometry(cv::Size raw, double dcamRotation);

cv::Point2d pictureCentre(cv::Size picture);

// Top camera: an offset measured in the picture (pixels, x right, y down) along gantry X and Y.
inline cv::Point2d ucamToGantry(cv::Point2d picture) { return {picture.x, -picture.y}; }
// Top camera: a turn measured in the picture (degrees from +x toward +y) in the gantry's sense
// (from +X toward +Y).
inline double ucamAngleToGantry(double pictureDegrees) { return -pictureDegrees; }

// Pixels of the processed picture to millimetres along the gantry, and back.
inline double pixelsToMm(double pixels, double scale) { return pixels * scale / 100.0; }
inline double mmToPixels(double mm, double scale) { return mm * 100.0 / scale; }

} // namespace vision::axes
