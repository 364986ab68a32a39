#pragma once
// How a named point of the settings becomes a gantry target in linear-encoder counts:
//   target = Origin + scale * (tool offset + point + extra offset), held within Min .. Max,
// with the encoder table naming its own rows in counts and the head table naming points relative
// to the trace position. The encoder and tool rows are cached for the whole process and read again
// only when the settings file changed; any other point is read again once any connection, in this
// process or another, has written the settings since it was read.

#include <QPointF>
#include <QString>

// What a gantry move is asked for (millimetres but for the encoder table's own rows).
struct LocateIn
{
    QString head = QStringLiteral("Ucam");        // tool: "Ucam", "Head1", "Head2", "Needle"; others none
    QString table = QStringLiteral("Platform");   // settings table holding the point
    QString name = QStringLiteral("Origin");      // the row's [Name]
    QString tagX = QStringLiteral("X");           // column of the point's X
    QString tagY = QStringLiteral("Y");           // column of the point's Y
    QPointF offset{0, 0};                          // extra offset; cleared after every move
    QString accuracy = QStringLiteral("High");    // handed to the drive
    int speed = 100;                               // handed to the drive
};

// When the settings were last read: the file's time stamp (milliseconds) and the changes this
// program's own connection has made (the time stamp alone misses an edit within the same clock tick).
// Taken without running a statement through the connection wrapper: a gantry move takes one.
struct SettingsStamp
{
    QString path;
    qint64 lastModified = -1;   // ms since the epoch; Missing when the file cannot be seen
    qint64 changes = -1;
    bool operator==(const SettingsStamp& o) const
    {
        return path == o.path && lastModified == o.lastModified && changes == o.changes;
    }
    bool operator!=(const SettingsStamp& o) const { return !(*this == o); }
    static constexpr qint64 Missing = -0x7fffffffffffffffLL;
    static SettingsStamp now();
};

// The encoder rows, counts (scale: counts per millimetre).
struct EncodeCache
{
    QPointF origin, scale, min, max;
    SettingsStamp stamp;
    QString fault;   // why the rows cannot be used; empty when they can
};

// The tool rows of the head table, millimetres.
struct HeadCache
{
    QPointF tracePosition, ucam, head1, head2, needle;
    SettingsStamp stamp;
    QString fault;
};

// A computed target.
struct LocateTarget
{
    QPointF position;       // counts
    bool scaled = false;    // from millimetres (false: an encoder row taken as it stands)
    bool heldX = false;     // held at a travel limit on that axis
    bool heldY = false;
    QString fault;          // why there is no target; empty when there is one
    bool ok() const { return fault.isEmpty(); }
};

namespace LocateCaches {
EncodeCache& encode();
HeadCache& head();
// Read the rows again when the settings changed since the last read.
void updataEncode();
void updataHead();
// Forget both caches (the next move reads every row again).
void invalidate();
// The target of `in` on the cached rows (refresh first); reads the named point's row when needed.
LocateTarget target(const LocateIn& in);
}
