// The board outline's test of a board position: regions of strips, one region per panel, a position
// on the board when it lies in every strip of one region; nothing known passes all, an outline that
// cannot be read passes none. Off a region, the strip a position lies beyond tells the side.

#include "boardoutline.h"

#include <QtTest>

#include <limits>

namespace {
constexpr double open = std::numeric_limits<double>::infinity();

QVariant list(std::initializer_list<QVariant> items) { return QVariant(QVariantList(items)); }

QVariant strip(double x, double y, double dx, double dy, double low, double high)
{
    return list({x, y, dx, dy, low, high});
}

// The box [x0, x1] x [y0, y1] along the axes.
QVariant box(double x0, double y0, double x1, double y1)
{
    return list({strip(0, 0, 1, 0, x0, x1), strip(0, 0, 0, 1, y0, y1)});
}
}

class TestBoardOutline : public QObject
{
    Q_OBJECT
private slots:
    void holds_data()
    {
        QTest::addColumn<QVariantList>("outline");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("holds");
        const QVariantList two{box(0, 0, 10, 10), box(40, 0, 50, 10)};
        QTest::newRow("nothing known") << QVariantList() << QPointF(-900, 900) << true;
        QTest::newRow("in the first panel") << two << QPointF(5, 5) << true;
        QTest::newRow("on the second panel's edge") << two << QPointF(50, 10) << true;
        QTest::newRow("between the panels") << two << QPointF(25, 5) << false;
        QTest::newRow("above both") << two << QPointF(45, 10.01) << false;
        // a region turned a quarter, open above
        const QVariantList turned{list({strip(10, 10, 0, 1, 0, open), strip(10, 10, -1, 0, -5, 5)})};
        QTest::newRow("within an open side") << turned << QPointF(12, 900) << true;
        QTest::newRow("beyond a turned strip") << turned << QPointF(16, 20) << false;
        // what cannot be read passes nothing, also where another region would hold the point
        QTest::newRow("a strip of five numbers")
            << QVariantList{box(0, 0, 10, 10), list({list({0, 0, 1, 0, 5})})} << QPointF(5, 5) << false;
        QTest::newRow("strips without regions")
            << QVariantList{strip(0, 0, 1, 0, 0, 10), strip(0, 0, 0, 1, 0, 10)} << QPointF(5, 5) << false;
        QTest::newRow("an empty region") << QVariantList{list({})} << QPointF(5, 5) << false;
        QTest::newRow("a text") << QVariantList{list({list({0, 0, 1, 0, "x", 10})})} << QPointF(5, 5)
                                << false;
        QTest::newRow("an open origin")
            << QVariantList{list({strip(open, 0, 1, 0, 0, 10)})} << QPointF(5, 5) << false;
        QTest::newRow("no number") << QVariantList{list({strip(0, 0, 1, 0, std::nan(""), 10)})}
                                   << QPointF(5, 5) << false;
    }
    void holds()
    {
        QFETCH(QVariantList, outline);
        QFETCH(QPointF, point);
        QFETCH(bool, holds);
        QCOMPARE(BoardOutline(outline).holds(point), holds);
    }

    // Which side a position lies off the taught corners (the bottom edge from (50, 100) to (500, 100),
    // margin 3 mm, the board above it): the first strip it lies beyond and whether below its low end.
    void beyond_data()
    {
        QTest::addColumn<QVariantList>("outline");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("strip");
        QTest::addColumn<bool>("low");
        const QVariantList corners{list({strip(50, 100, 1, 0, -3, 453), strip(50, 100, 0, 1, -3, open)})};
        QTest::newRow("on the board") << corners << QPointF(200, 150) << -1 << false;
        QTest::newRow("within the margin") << corners << QPointF(48, 98) << -1 << false;
        QTest::newRow("beyond the left-bottom corner") << corners << QPointF(46, 150) << 0 << true;
        QTest::newRow("beyond the right-bottom corner") << corners << QPointF(504, 150) << 0 << false;
        QTest::newRow("below the bottom edge") << corners << QPointF(200, 96) << 1 << true;
        QTest::newRow("below, beyond the corner") << corners << QPointF(40, 90) << 0 << true;
        // the board below its edge: the side strip open below
        const QVariantList under{list({strip(50, 100, 1, 0, -3, 453), strip(50, 100, 0, 1, -open, 3)})};
        QTest::newRow("above a board lying below its edge") << under << QPointF(200, 104) << 1 << false;
        QTest::newRow("nothing known") << QVariantList() << QPointF(-900, 900) << -1 << false;
        QTest::newRow("not read") << QVariantList{list({})} << QPointF(200, 96) << -1 << false;
    }
    void beyond()
    {
        QFETCH(QVariantList, outline);
        QFETCH(QPointF, point);
        QFETCH(int, strip);
        QFETCH(bool, low);
        const BoardOutline::Beyond found = BoardOutline(outline).beyond(point);
        QCOMPARE(found.strip, strip);
        if (strip >= 0)
            QCOMPARE(found.low, low);
    }
};

QTEST_GUILESS_MAIN(TestBoardOutline)
#include "test_boardoutline.moc"
