/*
 * Runs HttpFile::uploadToOss() against a fake object storage in the same process and then inspects
 * the objects and requests which that storage recorded. init() starts a new storage and writes its
 * endpoint and keys to XSetting, so a test that wants other settings must change them after init()
 * and before it uploads. The expected sequence is initiate, part uploads, part listing and
 * complete, with an abort once a started upload fails. Two tests need no transfer and check the
 * signature and the object name on their own.
 */
#include "testsuites.h"

#include "fakeobjectstorage.h"
#include "ossclient.h"
#include "httpfile.h"
#include "xsetting.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Step = FakeObjectStorage::Step;
// Needed for Step to be a data column and to be fetched again. It has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(FakeObjectStorage::Step)

namespace {

const QString Bucket = QStringLiteral("casora-orders");
const QString KeyId = QStringLiteral("LTAI4FkX2c9RnVt8");
const QString KeySecret = QStringLiteral("q7Wm2ZkTn4XbP0sRv8YdLc3HfJa6Ge");

// Makes bytes that depend on their position, so that lost, repeated or swapped parts change the
// content. Index 1 gives 131 and index 2 gives 262 % 253 = 9. The second term shifts the sequence
// by one more every 204800 bytes. The product is an int, so sizes must stay below about 16 million
// bytes.
QByteArray pattern(qint64 size)
{
    QByteArray b(int(size), '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 131 + i / 204800) % 253);
    return b;
}

// Writes all four values each time, so nothing of an earlier test's settings remains. An empty
// endpoint stands for storage that is not configured.
void useStorage(const QString &endpoint, const QString &secret = KeySecret)
{
    XSetting s;
    s.setValue(QStringLiteral("ObjectStorage/endpoint"), endpoint);
    s.setValue(QStringLiteral("ObjectStorage/bucket"), Bucket);
    s.setValue(QStringLiteral("ObjectStorage/accessKeyId"), KeyId);
    s.setValue(QStringLiteral("ObjectStorage/accessKeySecret"), secret);
}

} // namespace

class TestOssUpload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signatureMatchesServiceExample();
    void objectName_data();
    void objectName();
    void uploadsInParts_data();
    void uploadsInParts();
    void listsPartsOverSeveralPages();
    void failedStepAborts_data();
    void failedStepAborts();
    void wrongSecretFails();
    void failedAbortStillFails();
    void objectNamesWithReservedCharacters();
    void refusesWithoutRequest_data();
    void refusesWithoutRequest();
    void progressBarFollowsParts();

private:
    bool upload(const QByteArray &content, const QString &dstUrl, bool progress = false);

    std::unique_ptr<FakeObjectStorage> m_storage;
    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and each data row, so request counts start from
// zero and settings changed by the previous test are replaced.
void TestOssUpload::init()
{
    m_storage.reset(new FakeObjectStorage(Bucket, KeyId, KeySecret));
    QVERIFY(m_storage->start());
    useStorage(m_storage->endpoint());
}

void TestOssUpload::cleanup()
{
    m_storage.reset();
}

// Writes the content to a local file, replacing that of the previous call, and uploads it. False
// also comes back when the local file cannot be written.
bool TestOssUpload::upload(const QByteArray &content, const QString &dstUrl, bool progress)
{
    const QString path = m_dir.filePath(QStringLiteral("upload.zip"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return false;
    // Closing flushes the buffered bytes; HttpFile opens the file by its path and would otherwise
    // find it incomplete.
    f.close();
    HttpFile http(progress);
    return http.uploadToOss(path, dstUrl);
}

void TestOssUpload::signatureMatchesServiceExample()
{
    // The service's published example of its request signature.
    const QByteArray stringToSign = "PUT\nODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=\ntext/html\n"
                                    "Thu, 17 Nov 2005 18:49:58 GMT\nx-oss-magic:abracadabra\n"
                                    "x-oss-meta-author:foo@bar.com\n/oss-example/nelson";
    QCOMPARE(OssClient::signature("OtxrzxIsfpFjA7SwPzILwy8Bw21TLhquhboDYROV", stringToSign),
             QByteArray("26NBxoKdsyly4EDv6inkoDft/yA="));
}

void TestOssUpload::objectName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("object");
    QTest::newRow("path") << "http://files.example/up/a.zip" << "up/a.zip";
    QTest::newRow("port") << "http://127.0.0.1:8080/pack.zip" << "pack.zip";
    // The empty name is what makes the "no object name" row of refusesWithoutRequest() fail.
    QTest::newRow("no path") << "http://files.example" << "";
    // Without a scheme, the text before the first slash still counts as the host.
    QTest::newRow("no scheme") << "files.example/x/y.zip" << "x/y.zip";
    QTest::newRow("chinese") << "https://h/订单/图.zip" << "订单/图.zip";
}

void TestOssUpload::objectName()
{
    QFETCH(QString, url);
    QFETCH(QString, object);
    QCOMPARE(HttpFile::objectNameFromUrl(url), object);
}

void TestOssUpload::uploadsInParts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<int>>("partSizes");
    const int P = int(HttpFile::PartSize);
    // An empty file sends no part, yet the upload is still initiated and completed and leaves an
    // empty object.
    QTest::newRow("0 bytes") << qint64(0) << QList<int>{};
    QTest::newRow("1 byte") << qint64(1) << QList<int>{1};
    QTest::newRow("one part") << qint64(P) << QList<int>{P};
    QTest::newRow("one part and a byte") << qint64(P + 1) << QList<int>{P, 1};
    QTest::newRow("several parts") << qint64(2 * P + 5) << QList<int>{P, P, 5};
    // A size that is an exact multiple must not produce an empty fifth part.
    QTest::newRow("exactly four parts") << qint64(4 * P) << QList<int>{P, P, P, P};
}

void TestOssUpload::uploadsInParts()
{
    QFETCH(qint64, size);
    QFETCH(QList<int>, partSizes);
    const QByteArray content = pattern(size);
    QVERIFY(upload(content, m_storage->endpoint() + QStringLiteral("/up/订单 1.zip")));

    QCOMPARE(m_storage->objects().value(QStringLiteral("up/订单 1.zip")), content);
    // value() returns an empty array for an unknown name as well, so the row with 0 bytes proves
    // nothing without this check.
    QVERIFY(m_storage->objects().contains(QStringLiteral("up/订单 1.zip")));
    const auto parts = m_storage->requests(Step::UploadPart);
    QCOMPARE(parts.size(), partSizes.size());
    for (int i = 0; i < parts.size(); ++i) {
        // Part numbers start at 1, and parts are sent in file order.
        QCOMPARE(parts.at(i).queryValue(QStringLiteral("partNumber")), QString::number(i + 1));
        QCOMPARE(parts.at(i).body.size(), partSizes.at(i));
    }
    QCOMPARE(m_storage->requests(Step::Initiate).size(), 1);
    QCOMPARE(m_storage->requests(Step::Complete).size(), 1);
    QCOMPARE(m_storage->requests(Step::Abort).size(), 0);
    for (const auto &r : m_storage->requests())
        QVERIFY(r.signatureOk);
    QVERIFY(m_storage->openUploads().isEmpty());
}

void TestOssUpload::listsPartsOverSeveralPages()
{
    // Five parts at two per page need three list requests: parts 1 and 2, parts 3 and 4, then part
    // 5. Each further request passes the last part number of the page before it, so the markers
    // are 2 and 4. The client asks for 1000 parts but has to go on for as long as the storage
    // returns less than the whole list.
    m_storage->setListPageLimit(2);
    const QByteArray content = pattern(4 * HttpFile::PartSize + 10);
    QVERIFY(upload(content, QStringLiteral("http://anything/big.zip")));
    QCOMPARE(m_storage->objects().value(QStringLiteral("big.zip")), content);
    const auto lists = m_storage->requests(Step::ListParts);
    QCOMPARE(lists.size(), 3);
    QCOMPARE(lists.at(0).queryValue(QStringLiteral("max-parts")), QStringLiteral("1000"));
    QCOMPARE(lists.at(1).queryValue(QStringLiteral("part-number-marker")), QStringLiteral("2"));
    QCOMPARE(lists.at(2).queryValue(QStringLiteral("part-number-marker")), QStringLiteral("4"));
}

void TestOssUpload::failedStepAborts_data()
{
    QTest::addColumn<Step>("step");
    // An HTTP status, or 0 to drop the connection without an answer.
    QTest::addColumn<int>("status");
    // The number of the part that fails; 0 in the rows where another step fails.
    QTest::addColumn<int>("part");
    // Counts different part numbers and includes the failing one: when the second of three parts
    // is dropped, 2 are expected.
    QTest::addColumn<int>("partsSent");
    // False only when initiating fails, since there is then no upload to abort.
    QTest::addColumn<bool>("aborted");

    // A file of three parts.
    QTest::newRow("initiate refused") << Step::Initiate << 500 << 0 << 0 << false;
    QTest::newRow("initiate dropped") << Step::Initiate << 0 << 0 << 0 << false;
    QTest::newRow("first part refused") << Step::UploadPart << 500 << 1 << 1 << true;
    QTest::newRow("second part dropped") << Step::UploadPart << 0 << 2 << 2 << true;
    QTest::newRow("last part refused") << Step::UploadPart << 403 << 3 << 3 << true;
    QTest::newRow("list refused") << Step::ListParts << 500 << 0 << 3 << true;
    QTest::newRow("list dropped") << Step::ListParts << 0 << 0 << 3 << true;
    QTest::newRow("complete refused") << Step::Complete << 400 << 0 << 3 << true;
    QTest::newRow("complete dropped") << Step::Complete << 0 << 0 << 3 << true;
}

void TestOssUpload::failedStepAborts()
{
    QFETCH(Step, step);
    QFETCH(int, status);
    QFETCH(int, part);
    QFETCH(int, partsSent);
    QFETCH(bool, aborted);

    m_storage->failStep(step, status, part);
    QVERIFY(!upload(pattern(2 * HttpFile::PartSize + 7), QStringLiteral("http://h/up/a.zip")));

    QVERIFY(m_storage->objects().isEmpty());
    // The network layer may send an idempotent request again after a dropped
    // connection, so count the parts, not the requests.
    QSet<QString> parts;
    for (const auto &r : m_storage->requests(Step::UploadPart))
        parts.insert(r.queryValue(QStringLiteral("partNumber")));
    QCOMPARE(parts.size(), partsSent);
    QCOMPARE(m_storage->requests(Step::Abort).size(), aborted ? 1 : 0);
    // When completing is the failing step, its request was of course sent, so the count is checked
    // for the other steps only.
    if (step != Step::Complete)
        QCOMPARE(m_storage->requests(Step::Complete).size(), 0);
    QVERIFY(m_storage->openUploads().isEmpty());
}

void TestOssUpload::wrongSecretFails()
{
    // The storage still expects the original secret, so the first request fails its signature
    // check and nothing may follow it, not even an abort.
    useStorage(m_storage->endpoint(), QStringLiteral("not-the-secret"));
    QVERIFY(!upload(pattern(10), QStringLiteral("http://h/a.zip")));
    QCOMPARE(m_storage->requests().size(), 1);
    QVERIFY(!m_storage->requests().first().signatureOk);
    QVERIFY(m_storage->objects().isEmpty());
}

void TestOssUpload::failedAbortStillFails()
{
    m_storage->failStep(Step::UploadPart, 500, 1);
    m_storage->failStep(Step::Abort, 500);
    QVERIFY(!upload(pattern(10), QStringLiteral("http://h/a.zip")));
    // The abort must have been tried, but the number of tries is left open. Open uploads are not
    // checked because the refused abort may leave one behind.
    QVERIFY(!m_storage->requests(Step::Abort).isEmpty());
    QCOMPARE(m_storage->requests(Step::Complete).size(), 0);
}

void TestOssUpload::objectNamesWithReservedCharacters()
{
    // In an ordinary URL the # and ? would end the path, and % would start an escape. Here they
    // belong to the object name and must arrive unchanged.
    const QString name = QStringLiteral("up/a+b&c=d #1%2?.zip");
    QVERIFY(upload(pattern(5), QStringLiteral("http://h/") + name));
    QVERIFY(m_storage->objects().contains(name));
}

void TestOssUpload::refusesWithoutRequest_data()
{
    // Empty keeps the endpoint set by init(), while "none" replaces it with an empty one.
    QTest::addColumn<QString>("endpoint");
    // Empty lets upload() write a regular file. Other values are taken relative to m_dir:
    // "missing.zip" is not created by these tests, and "." is the folder itself.
    QTest::addColumn<QString>("localFile");
    QTest::addColumn<QString>("dstUrl");
    QTest::newRow("missing local file") << "" << "missing.zip" << "http://h/a.zip";
    QTest::newRow("local folder") << "" << "." << "http://h/a.zip";
    QTest::newRow("no object name") << "" << "" << "http://h";
    QTest::newRow("object name too long") << "" << "" << "http://h/" + QString(260, QLatin1Char('n'));
    QTest::newRow("no endpoint") << "none" << "" << "http://h/a.zip";
    QTest::newRow("endpoint not http") << "ftp://127.0.0.1:1" << "" << "http://h/a.zip";
}

void TestOssUpload::refusesWithoutRequest()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, localFile);
    QFETCH(QString, dstUrl);
    if (endpoint == QLatin1String("none"))
        useStorage(QString());
    else if (!endpoint.isEmpty())
        useStorage(endpoint);

    if (localFile.isEmpty()) {
        QVERIFY(!upload(pattern(10), dstUrl));
    } else {
        HttpFile http(false);
        QVERIFY(!http.uploadToOss(m_dir.filePath(localFile), dstUrl));
    }
    QVERIFY(m_storage->requests().isEmpty());
}

void TestOssUpload::progressBarFollowsParts()
{
    const QByteArray content = pattern(2 * HttpFile::PartSize + 3);
    const QString path = m_dir.filePath(QStringLiteral("bar.zip"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    HttpFile http(true);
    QProgressBar *bar = http.progressBar();
    QVERIFY(bar);
    QCOMPARE(bar->size(), QSize(200, 20));
    QVERIFY(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(bar->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!bar->isTextVisible());

    // Each part's progress step arrives before the next part is sent.
    QList<int> values;
    QList<bool> visible;
    connect(m_storage.get(), &QObject::destroyed, this, [] {});
    // uploadToOss() returns only when the transfer is over, so the bar is sampled from a timer
    // that fires in the event loop running meanwhile. The handler refers to local variables and is
    // stopped as soon as the upload returns.
    QTimer poll;
    poll.setInterval(0);
    int lastCount = 0;
    connect(&poll, &QTimer::timeout, this, [&]() {
        const int count = m_storage->requests(Step::UploadPart).size();
        // Takes a sample only when the storage has recorded another part request, not at each
        // tick.
        if (count != lastCount) {
            lastCount = count;
            values << bar->value();
            visible << bar->isVisible();
        }
    });
    poll.start();
    QVERIFY(http.uploadToOss(path, QStringLiteral("http://h/bar.zip")));
    poll.stop();

    // The bar counts bytes, not parts: its maximum is the file size.
    QCOMPARE(bar->maximum(), content.size());
    QCOMPARE(bar->value(), content.size());
    QVERIFY(!bar->isVisible());
    QVERIFY(!values.isEmpty());
    QCOMPARE(values.first(), 0); // the empty bar before the first part arrived
    QVERIFY(visible.first());
}

int runOssUploadTests(int argc, char **argv)
{
    TestOssUpload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ossupload.moc"
