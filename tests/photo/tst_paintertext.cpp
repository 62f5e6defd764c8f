/*
 * Checks the marked copies that PainterText writes, by reading them back from disk as a user of
 * the files would. Each test builds a PainterFixture, which puts base photos into a fresh program
 * folder, paints pins made by makePin() and then looks at single pixels, areas and file names
 * under photo/painter. The copies are JPEG files, so colours are compared with a margin and the
 * probed points keep some distance from the edges of what is drawn.
 */
#include <QtTest>
#include <QDir>

#include "paintertext.h"
#include "photomanager.h"
#include "phototest.h"

using namespace PhotoTest;

namespace {

// The yellow base photo (255, 255, 160) does not pass, as its blue is below 200.
bool whiteish(const QColor &c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

// A horizontal line from (x1, y) to (x2, y) is there when most of its pixels
// are red. Lines are checked left of their middle, where no label touches them.
bool lineAt(const QImage &image, int x1, int x2, int y)
{
    // One pixel in ten may miss, rounded in whole numbers: from 45 to 135 there are 91 pixels, and
    // 91 * 9 / 10 asks for 81 red ones.
    int red = 0;
    for (int x = x1; x <= x2; ++x)
        red += reddish(image.pixelColor(x, y)) ? 1 : 0;
    return red >= (x2 - x1 + 1) * 9 / 10;
}

// The base photos differ in size, so the size of a copy tells which one it was made from. Extra
// photos lie in photo/Extrafile, main photos in photo/file.
struct PainterFixture
{
    PainterFixture()
    {
        site.program.writeFile("photo/Extrafile/101.jpg", imageBytes(Qt::white, "JPEG", QSize(300, 300)));
        site.program.writeFile("photo/file/77.jpg", imageBytes(QColor(255, 255, 160), "JPEG", QSize(200, 100)));
        site.program.writeFile("photo/file/0.jpg", imageBytes(Qt::white, "JPEG", QSize(120, 90)));
    }

    // Loads the file anew at each call. The image is null, with an empty size, when there is no
    // copy.
    QImage painted(const QString &id) const
    {
        return QImage(site.program.filePath("photo/painter/" + id + ".jpg"));
    }

    // Declared before the painter, so that the program folder exists before the painter is built
    // and outlasts it.
    PhotoTestSite site;
    PainterText painter;
};

} // namespace

class TestPainterText : public QObject
{
    Q_OBJECT

private slots:
    void paintsLineDotsAndLabel()
    {
        PainterFixture f;
        QVERIFY(f.painter.paintPin(makePin("1", "101", "门", {40, 150}, {240, 150})));
        QVERIFY(!f.painter.isVisible());

        QVERIFY(isJpeg(f.site.program.readFile("photo/painter/101.jpg")));
        const QImage image = f.painted("101");
        QCOMPARE(image.size(), QSize(300, 300));
        // The line runs from 40 to 240. Checking from 45 to 135 leaves out the dot at its start
        // and stops short of the middle at 140, where the label begins.
        QVERIFY(lineAt(image, 45, 135, 150));
        // Dots of radius 3 at both ends, beyond the line's own pixels.
        QVERIFY(reddish(image.pixelColor(38, 150)));
        QVERIFY(reddish(image.pixelColor(40, 152)));
        QVERIFY(reddish(image.pixelColor(242, 150)));
        // These three points lie 7 pixels from an end of the line, well outside a dot of radius 3,
        // while the red points above lie 2 pixels from one.
        QVERIFY(whiteish(image.pixelColor(33, 150)));
        QVERIFY(whiteish(image.pixelColor(247, 150)));
        QVERIFY(whiteish(image.pixelColor(40, 157)));
        // The label "W(1200)" stands on the line from its middle (140, 150) to the right.
        QVERIFY(redPixels(image, QRect(QPoint(141, 137), QPoint(195, 147))) > 20);
        // No label may stand left of the middle, nor, in the next check, below the line. The areas
        // end at row 147 and begin at row 154, which keeps the red of the line at row 150 out of
        // the count.
        QCOMPARE(redPixels(image, QRect(QPoint(60, 130), QPoint(136, 147))), 0);
        QCOMPARE(redPixels(image, QRect(QPoint(141, 154), QPoint(195, 170))), 0);
        // The cached photo itself stays clean.
        QVERIFY(whiteish(QImage(f.site.program.filePath("photo/Extrafile/101.jpg")).pixelColor(100, 150)));
    }

    void pinsAccumulateUntilCleared()
    {
        PainterFixture f;
        // Both pins carry the same id and photo and differ only in their height, so the second
        // must add its line to the copy and not replace the first.
        const scriptPin first = makePin("1", "101", "门", {20, 50}, {280, 50});
        const scriptPin second = makePin("1", "101", "门", {20, 250}, {280, 250});
        f.painter.paintPin(first);
        f.painter.paintPin(second);
        QImage image = f.painted("101");
        QVERIFY(lineAt(image, 25, 145, 50));
        QVERIFY(lineAt(image, 25, 145, 250));
        QCOMPARE(f.painter.painted(), QStringList({"101"}));

        f.painter.clearPainted();
        QVERIFY(f.painter.painted().isEmpty());
        // After clearing, the copy has to start again from the cached photo: the line at 50
        // returns, the one at 250 must be gone.
        f.painter.paintPin(first);
        image = f.painted("101");
        QVERIFY(lineAt(image, 25, 145, 50));
        QCOMPARE(redPixels(image, QRect(0, 240, 300, 20)), 0);
    }

    void photoIdChoosesTheBase_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("background");
        QTest::newRow("extra photo") << "101" << QSize(300, 300) << QColor(Qt::white);
        QTest::newRow("main photo of order 77") << "-77" << QSize(200, 100) << QColor(255, 255, 160);
        QTest::newRow("zero") << "0" << QSize(120, 90) << QColor(Qt::white);
    }

    void photoIdChoosesTheBase()
    {
        QFETCH(QString, id);
        QFETCH(QSize, size);
        QFETCH(QColor, background);
        PainterFixture f;
        // Read before painting, to show at the end that the main photo kept its bytes.
        const QByteArray clean = f.site.program.readFile("photo/file/77.jpg");
        QVERIFY(f.painter.paintPin(makePin("1", id, "门", {10, 60}, {80, 60})));

        const QImage image = f.painted(id);
        QCOMPARE(image.size(), size);
        // The tolerance of 12 is tight enough to tell the yellow photo from a white one, whose
        // blue differs by 95. The point (5, 5) is far from the line at row 60.
        QVERIFY(near(image.pixelColor(5, 5), background, 12));
        QVERIFY(lineAt(image, 15, 40, 60));
        // The copy is named by the whole id, minus sign included, and is the only file in the
        // folder: -77 gives -77.jpg.
        QCOMPARE(QDir(f.site.program.filePath("photo/painter")).entryList(QDir::Files), QStringList{id + ".jpg"});
        QCOMPARE(f.site.program.readFile("photo/file/77.jpg"), clean);
    }

    // Photo ids may hold letters: "-" and the id is a copy of that main
    // photo, the id alone an extra photo.
    void idsWithLettersChooseTheirPhoto()
    {
        PainterFixture f;
        QVERIFY(f.site.program.writeFile("photo/file/P77.jpg", imageBytes(Qt::white, "JPEG", QSize(160, 80))));
        QVERIFY(f.site.program.writeFile("photo/Extrafile/X7.jpg", imageBytes(Qt::white, "JPEG", QSize(140, 70))));
        QVERIFY(f.painter.paintPin(makePin("1", "-P77", "门", {10, 60}, {80, 60})));
        QVERIFY(f.painter.paintPin(makePin("1", "X7", "门", {10, 60}, {80, 60})));
        // One painter holds both copies side by side, and the sizes show that each came from its
        // own base photo.
        QCOMPARE(f.painted("-P77").size(), QSize(160, 80));
        QCOMPARE(f.painted("X7").size(), QSize(140, 70));
        QVERIFY(lineAt(f.painted("-P77"), 15, 40, 60));
        QVERIFY(lineAt(f.painted("X7"), 15, 40, 60));
    }

    void missingPhotoLeavesNoCopy()
    {
        PainterFixture f;
        // An older copy is planted for a photo that has no base file. Painting must remove it, so
        // that no outdated picture is left, and paintPin() still returns true.
        QVERIFY(f.site.program.writeFile("photo/painter/102.jpg", imageBytes(Qt::red, "JPEG", QSize(10, 10))));
        QVERIFY(f.painter.paintPin(makePin("1", "102", "门", {1, 1}, {5, 5})));
        QVERIFY(!f.site.program.exists("photo/painter/102.jpg"));
        QVERIFY(f.painter.paintPin(makePin("1", "-78", "门", {1, 1}, {5, 5})));
        QVERIFY(!f.site.program.exists("photo/painter/-78.jpg"));
    }

    void idsThatAreNoNumbersPaintNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent folder") << "../101";
        QTest::newRow("path") << "a/101";
        QTest::newRow("blank") << "7 a";
        QTest::newRow("empty") << "";
        QTest::newRow("minus alone") << "-";
        QTest::newRow("double minus") << "--77";
    }

    void idsThatAreNoNumbersPaintNothing()
    {
        QFETCH(QString, id);
        PainterFixture f;
        // A refused id is no failure for the caller: paintPin() returns true, but nothing is
        // listed or written.
        QVERIFY(f.painter.paintPin(makePin("1", id, "门", {1, 1}, {50, 50})));
        QVERIFY(f.painter.painted().isEmpty());
        QVERIFY(QDir(f.site.program.filePath("photo/painter")).entryList(QDir::Files).isEmpty());
        // This is where ../101 would end up if it were joined to photo/painter as a path.
        QVERIFY(!f.site.program.exists("photo/101.jpg"));
    }

    void coordinatesThatAreNoNumbersDrawAtTheOrigin()
    {
        PainterFixture f;
        scriptPin pin = makePin("1", "101", "门", {0, 0}, {0, 0});
        // None of these four texts is a complete number, the empty one and 1.5e included. Counted
        // as 0, they put both ends at (0, 0), and the dot there reddens (1, 1).
        pin.x1 = "x";
        pin.y1 = "";
        pin.x2 = "a";
        pin.y2 = "1.5e";
        f.painter.paintPin(pin);
        const QImage image = f.painted("101");
        QVERIFY(reddish(image.pixelColor(1, 1)));
        QVERIFY(whiteish(image.pixelColor(150, 150)));
    }
};

// Supplies the QApplication that the painter, a widget, needs before it can be built.
QTEST_MAIN(TestPainterText)
#include "tst_paintertext.moc"
