#pragma once
// What the simulator's two cameras see, drawn from a snapshot of the machine. Geometry follows
// vision/axes.h: a raw frame is what the camera delivers before the program turns it.
//
// Top camera ("ucam"): looks down at the platform point under it; sees the origin mark, the
// fiducial marks, the parts lying on the platform or loose in the bulk feeders, the tape stacks'
// reference marks and the scale target. Bottom camera ("dcam"): fixed in the
// platform, looks up; sees the nozzles standing over it and the part each holds.

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace sim {

// The machine as the cameras need it. Positions are millimetres in the platform frame (from the
// origin mark, along the gantry's X and Y), angles degrees from +X toward +Y. Seen from above, +X
// turns counter-clockwise into +Y: the top camera's processed pictures show the machine so, +Y up;
// the bottom camera's show the nozzle as from below, +Y down (vision/axes.h).
struct CameraWorld
{
    double cameraX = 0, cameraY = 0;  // where the top camera looks
    bool ucamLight = true;
    int dcamLight = 40;               // 0 .. 100

    struct Part
    {
        double x = 0, y = 0;           // centre
        double length = 1.0, width = 0.5;
        double angle = 0;              // of the length side
    };
    struct Nozzle
    {
        double x = 0, y = 0;           // axis
        double tipRadius = 0.35;
        bool holding = false;
        Part part;                     // where the held part is, in the platform frame
    };
    struct Mark
    {
        double x = 0, y = 0, diameter = 1.0;
    };
    struct Spot
    {
        double x = 0, y = 0;
    };
    std::vector<Nozzle> nozzles;
    std::vector<Part> boards;         // board outlines (length along the board's u), beneath the rest
    std::vector<Mark> marks;          // fiducials
    std::vector<Part> placed;         // parts lying on the platform or a board
    std::vector<Part> loose;          // parts lying loose in the bulk feeders
    std::vector<Spot> stackMarks;     // the tape stacks' reference marks, one at each pick point
    std::vector<Spot> bankMarks;      // the stack banks' marks "Mark1" and "Mark2", printed like the origin
};

// The calibration target fixed to the platform for the cameras' scales: a light plate with a square
// grid of dark dots, centred at (x, y) of the platform frame (what "ucam_pix_scale" measures).
struct ScaleTarget
{
    static constexpr double x = 100, y = -25;
    static constexpr double pitch = 1.0;  // mm between dot centres, along X and Y
    static constexpr double dot = 0.5;    // dot diameter, mm
    static constexpr int perSide = 23;    // dots along each side
};

// The cameras' fixed properties (the simulated machine's; the settings database describes the same).
struct CameraRig
{
    int width = 2048, height = 1536;
    double ucamMmPerPx = 0.015;
    double ucamMount = 0;             // ucamRotation that makes the processed picture upright
    double dcamX = 60, dcamY = -10;   // where the bottom camera sits
    double dcamMmPerPx = 0.008;
    double dcamMount = 0;
    int nominalExposure[2] = {409, 204};  // exposure_absolute the brightness is set for (ucam, dcam)
    int nominalDcamLight = 40;
    double noise = 2.0;               // grey levels of sensor noise (standard deviation); 0 = none
};

// The camera's own controls as v4l2-ctl set them.
struct CameraControls
{
    int exposureAbsolute = 200;
    int focusAbsolute = 16;
    int exposureAuto = 3;
    int focusAuto = 1;
    int width = 2048, height = 1536;
    std::string pixelFormat = "MJPG";
};

enum class Cam { Ucam = 0, Dcam = 1 };

// Draws one raw BGR frame of `rig.width` x `rig.height`.
cv::Mat renderFrame(Cam cam, const CameraWorld& world, const CameraRig& rig, const CameraControls& controls);

// The printed origin mark as the top camera sees it at `mmPerPx`, centred in a square picture of
// `side` pixels (a template for finding it).
cv::Mat originMarkPicture(double mmPerPx, int side);
// A tape stack's reference mark likewise (the template "fix_stack" looks for).
cv::Mat stackMarkPicture(double mmPerPx, int side);
// A loose part of `length` x `width` mm lying upright (length along +X) on a bulk feeder, centred in a
// picture with `marginMm` of the feeder's surface around it (a bulk template, "temp/<name>.bulk").
cv::Mat loosePartPicture(double mmPerPx, double length, double width, double marginMm);

} // namespace sim
