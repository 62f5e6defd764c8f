// How the markup outputs put their document on disk: written while the
// report runs (a long report never sits in memory), the file it replaces
// kept until the new document is complete, the CSS still in the head, the
// page options' encoding applied to head and body alike, no temporary file
// left behind.

#include "outputstest.h"
#include "testsuites.h"

#include "xreportexcelhtmloutput.h"
#include "xreportfielditem.h"
#include "xreporthtmloutput.h"
#include "xreportlabelitem.h"
#include "xreportpageoption.h"
#include "xreportsection.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace OutputsTest;

class TestMarkupFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void writtenWhileRunning_data();
    void writtenWhileRunning();
    void unfinishedRunKeepsOldFile();
    void encodings_data();
    void encodings();
    void copiesFollowEachOther();

private:
    // Bytes in the files of the folder that this process holds open.
    qint64 openBytes() const;
    QStringList files() const
    {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QScopedPointer<QTemporaryDir> m_dir;
};

void TestMarkupFiles::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

qint64 TestMarkupFiles::openBytes() const
{
    // Temporary files may have no name in the folder: look at the files
    // this process holds open there.
    qint64 bytes = 0;
    const QString folder = QDir(m_dir->path()).canonicalPath() + QLatin1Char('/');
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        struct stat status;
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(folder) && fstat(fd.toInt(), &status) == 0
            && S_ISREG(status.st_mode))
            bytes += status.st_size;
    }
    return bytes;
}

namespace {

std::unique_ptr<XReportHtmlOutput> makeOutput(const QString &kind)
{
    if (kind == QLatin1String("excel"))
        return std::make_unique<XReportExcelHtmlOutput>();
    return std::make_unique<XReportHtmlOutput>();
}

} // namespace

void TestMarkupFiles::writtenWhileRunning_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cssFile");
    QTest::newRow("html, CSS in the head") << "html" << QString();
    QTest::newRow("html, CSS beside it") << "html" << "@";
    QTest::newRow("spreadsheet") << "excel" << QString();
}

void TestMarkupFiles::writtenWhileRunning()
{
    QFETCH(QString, kind);
    QFETCH(QString, cssFile);
    Band band;
    XReportSection *detail = band.section(QStringLiteral("D"));
    XReportFieldItem *item = band.field(detail, QStringLiteral("item"), QString(), 0, QString(), QPointF(0, 0));
    XReportLabelItem *label = band.label(detail, QStringLiteral("l"), QStringLiteral("门窗"), QPointF(40, 0));

    std::unique_ptr<XReportHtmlOutput> out = makeOutput(kind);
    out->scale().setDpi(96);
    out->setCssFile(cssFile);
    out->setFileName(m_dir->filePath(QStringLiteral("r.html")));
    QVERIFY(out->setup());
    out->begin();
    // About 300 kB of rows: far more than any buffer.
    for (int i = 0; i < 3000; ++i) {
        item->setDisplayText(QStringLiteral("Row %1").arg(i));
        Band::renderSection(out.get(), detail, {item, label});
    }
    // The rows are on disk already, not in memory.
    QVERIFY2(openBytes() > 200000, qPrintable(QString::number(openBytes())));
    QVERIFY(!QFile::exists(out->fileName()));
    out->end();
    QVERIFY(!out->writeFailed());

    // One complete document, and nothing else left in the folder.
    QStringList expected{QStringLiteral("r.html")};
    if (!cssFile.isEmpty())
        expected.prepend(QStringLiteral("r.css"));
    QCOMPARE(files(), expected);
    const QString html = readFile(out->fileName());
    QCOMPARE(count(html, QStringLiteral("门窗")), 3000);
    QVERIFY(html.contains(QStringLiteral(">Row 0<")) && html.contains(QStringLiteral(">Row 2999<")));
    QVERIFY(html.endsWith(QStringLiteral("</body>\n</html>")));
    QVERIFY(!html.contains(QStringLiteral("##CSS##")));
    if (kind == QLatin1String("html") && cssFile.isEmpty()) {
        // The CSS known only at the end stands in the head.
        const QString head = between(html, QStringLiteral("<head>"), QStringLiteral("</head>"));
        QVERIFY2(head.contains(QStringLiteral("td.D_item_item{")), qPrintable(head));
    }
}

void TestMarkupFiles::unfinishedRunKeepsOldFile()
{
    const QString file = m_dir->filePath(QStringLiteral("r.html"));
    QVERIFY(writeFile(file, "the earlier report"));
    Band band;
    XReportSection *detail = band.section(QStringLiteral("D"));
    XReportLabelItem *label = band.label(detail, QStringLiteral("l"), QStringLiteral("row"), QPointF(0, 0));
    for (const char *kind : {"html", "excel"}) {
        {
            std::unique_ptr<XReportHtmlOutput> out = makeOutput(QLatin1String(kind));
            out->setFileName(file);
            QVERIFY(out->setup());
            out->begin();
            for (int i = 0; i < 2000; ++i)
                Band::renderSection(out.get(), detail, {label});
            QCOMPARE(readFile(file), QStringLiteral("the earlier report"));
            // The output goes away without end(): a run that never finished.
        }
        QCOMPARE(readFile(file), QStringLiteral("the earlier report"));
        QCOMPARE(files(), QStringList{QStringLiteral("r.html")});
    }
}

void TestMarkupFiles::encodings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("cssFile");
    for (const char *kind : {"html", "excel"}) {
        for (const char *encoding : {"UTF-8", "GBK", "UTF-16LE"}) {
            QTest::addRow("%s %s", kind, encoding) << kind << encoding << QString();
            if (qstrcmp(kind, "html") == 0)
                QTest::addRow("%s %s, CSS beside it", kind, encoding) << kind << encoding << "@";
        }
    }
}

void TestMarkupFiles::encodings()
{
    QFETCH(QString, kind);
    QFETCH(QString, encoding);
    QFETCH(QString, cssFile);
    Band band;
    XReportSection *detail = band.section(QStringLiteral("D"));
    XReportLabelItem *label = band.label(detail, QStringLiteral("l"), QStringLiteral("铝合金门窗 No.1"), QPointF(0, 0));

    std::unique_ptr<XReportHtmlOutput> out = makeOutput(kind);
    XReportPageOption option = pageOptions(QStringLiteral("<encoding>%1</encoding>").arg(encoding));
    option.setReportName(QStringLiteral("订单 ") + encoding);
    out->setOption(option);
    out->setCssFile(cssFile);
    out->setFileName(m_dir->filePath(QStringLiteral("r.html")));
    QVERIFY(out->setup());
    out->begin();
    for (int i = 0; i < 2000; ++i)
        Band::renderSection(out.get(), detail, {label});
    out->end();
    QVERIFY(!out->writeFailed());

    // Head and body in the one encoding: the whole file decodes cleanly.
    QFile file(out->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QTextCodec *codec = QTextCodec::codecForName(encoding.toLatin1());
    QVERIFY(codec);
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    QCOMPARE(state.invalidChars, 0);
    QTextCodec::ConverterState noMark(QTextCodec::IgnoreHeader);
    QCOMPARE(codec->fromUnicode(text.constData(), text.size(), &noMark), bytes);
    QVERIFY(text.contains(QStringLiteral("<title>订单 %1</title>").arg(encoding)));
    QCOMPARE(count(text, QStringLiteral(">铝合金门窗 No.1<")), 2000);
    QVERIFY(text.endsWith(QStringLiteral("</body>\n</html>")));
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf") && !bytes.startsWith("\xff\xfe"));
    QVERIFY(!text.contains(QStringLiteral("##CSS##")));
}

void TestMarkupFiles::copiesFollowEachOther()
{
    // Each copy of a run writes its document after the ones before it.
    Band band;
    XReportSection *detail = band.section(QStringLiteral("D"));
    XReportLabelItem *label = band.label(detail, QStringLiteral("l"), QStringLiteral("row"), QPointF(0, 0));
    XReportHtmlOutput out;
    out.setFileName(m_dir->filePath(QStringLiteral("r.html")));
    QVERIFY(out.setup());
    for (int copy = 0; copy < 2; ++copy) {
        out.begin();
        Band::renderSection(&out, detail, {label});
        out.end();
    }
    const QString html = readFile(out.fileName());
    QCOMPARE(count(html, QStringLiteral("<!DOCTYPE html")), 2);
    QCOMPARE(count(html, QStringLiteral("<style type=\"text/css\">")), 2);
    QCOMPARE(count(html, QStringLiteral(">row<")), 2);
    QVERIFY(!html.contains(QStringLiteral("##CSS##")));
    QCOMPARE(files(), QStringList{QStringLiteral("r.html")});
}

int runMarkupFileTests(int argc, char **argv)
{
    TestMarkupFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_markupfiles.moc"
