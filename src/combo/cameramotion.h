#pragma once
// Pieces shared by the motions that work with a camera: the video a motion holds open, the tips
// dialog, and the gantry tool of a head channel.

#include <QString>

namespace CameraMotion {

// The video of one camera as one motion holds it: opened by a request to the live-video service and
// closed by one, once, whichever way the motion is left. A motion that never opened it never closes
// it, so it cannot switch off a video someone else (a page's live view) has running.
class VideoHold
{
public:
    explicit VideoHold(const QString& cam) : cam(cam) {}
    // {"srv": "OpenVideo", "cam": cam} with "delay" when `delay` is not negative and "chl" when
    // `chl` is not empty.
    void open(int delay = -1, const QString& chl = QString());
    // {"srv": "CloseVideo", "cam": cam} when this motion's request opened it.
    void close();
    bool isOpen() const { return held; }

private:
    QString cam;
    bool held = false;
};

// {"dialog": "tips", "content": text} to the dialogs.
void tips(const QString& content);

// The gantry tool that carries the nozzle of a head channel: "Head1" for 1, "Head2" otherwise.
QString headTool(int chl);

}
