#include <QtTest>
class TestSafety : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestSafety)
#include "test_safety.moc"
