#pragma once
// A board on the platform with its fiducial marks. The job places the board's coordinates (u, v) at a
// nominal corner on the platform; the board really lies a little shifted and turned about that corner
// (the board imperfection), and the top camera sees the marks where the board really puts them. The
// platform frame is the cameras' one (camerascene.h): millimetres from the origin mark, angles from +X
// toward +Y, so the whole board moves with the platform.

#include <array>
#include <vector>

namespace cv {
class Mat;
}

namespace sim {

struct CameraWorld;

struct Fiducial
{
    double u = 0, v = 0;       // board coordinates, mm
    double diameter = 1.0;     // mm
    bool hidden = false;       // missing from the board: the camera sees bare board there
};

struct Board
{
    bool present = false;
    double x = 0, y = 0;                  // nominal platform position of board point (0, 0), mm
    double width = 80, height = 60;       // along u and v, mm
    double offsetX = 0, offsetY = 0;      // true shift of board point (0, 0) from its nominal place, mm
    double rotation = 0;                  // true turn about board point (0, 0), degrees
    std::vector<Fiducial> fiducials;

    // Platform millimetres of board point (u, v): where the job expects it and where it really is.
    std::array<double, 2> nominal(double u, double v) const;
    std::array<double, 2> actual(double u, double v) const;
};

// The board's outline and its visible marks, added to what the cameras see.
void addBoard(const Board& board, CameraWorld& world);

// A mark of `diameter` mm on bare board as a teach page cuts it from the top camera's processed
// picture: centred in a square of `side` pixels at `mmPerPx`, without sensor noise. BGR.
cv::Mat fiducialPicture(double mmPerPx, int side, double diameter);

} // namespace sim
