/*
 * Turns board coordinates into platform millimetres, both nominally and as the board really lies,
 * and adds a present board's outline and visible marks to the camera world. fiducialPicture stages
 * a one-mark board far from the origin, renders the top camera over it and crops the turned
 * picture.
 */
#include "board.h"

#include "camerascene.h"

#include <opencv2/core.hpp>

#include <cmath>

namespace sim {

namespace {
constexpr double Pi = 3.14159265358979323846;
}

std::array<double, 2> Board::nominal(double u, double v) const
{
    return {x + u, y + v};
}

std::array<double, 2> Board::actual(double u, double v) const
{
    const double a = rotation * Pi / 180.0, c = std::cos(a), s = std::sin(a);
    // Turns (u, v) by `rotation` degrees about board point (0, 0), then adds the true shift; e.g.
    // rotation 90 with no offset puts point (10, 0) at (x, y + 10).
    return {x + offsetX + c * u - s * v, y + offsetY + s * u + c * v};
}

void addBoard(const Board& board, CameraWorld& world)
{
    if (!board.present)
        return;
    CameraWorld::Part outline;
    // The outline is placed by its centre, so the centre goes through actual() and the outline
    // turns with the board.
    const auto centre = board.actual(board.width / 2, board.height / 2);
    outline.x = centre[0];
    outline.y = centre[1];
    outline.length = board.width;
    outline.width = board.height;
    outline.angle = board.rotation;
    world.boards.push_back(outline);
    for (const Fiducial& f : board.fiducials) {
        if (f.hidden)
            continue;
        const auto at = board.actual(f.u, f.v);
        world.marks.push_back({at[0], at[1], f.diameter});
    }
}

cv::Mat fiducialPicture(double mmPerPx, int side, double diameter)
{
    CameraRig rig;
    rig.ucamMmPerPx = mmPerPx;
    rig.noise = 0;
    CameraControls controls;
    controls.exposureAbsolute = rig.nominalExposure[0];
    Board board;
    board.present = true;
    // Far from the origin mark, which must not show in the picture.
    const double at = 1000;
    board.x = at - board.width / 2;
    board.y = at - board.height / 2;
    board.fiducials.push_back({board.width / 2, board.height / 2, diameter, false});
    CameraWorld world;
    world.cameraX = world.cameraY = at;
    addBoard(board, world);
    world.ucamLight = true;
    const cv::Mat raw = renderFrame(Cam::Ucam, world, rig, controls);
    // The processed picture is the raw frame turned by half a turn (camera mounted upright).
    cv::Mat picture;
    cv::rotate(raw, picture, cv::ROTATE_180);
    // The square is centred in the picture; intersecting it with the frame keeps the crop inside
    // the picture when `side` is larger.
    const cv::Rect square(picture.cols / 2 - side / 2, picture.rows / 2 - side / 2, side, side);
    return picture(square & cv::Rect(0, 0, picture.cols, picture.rows)).clone();
}

} // namespace sim
