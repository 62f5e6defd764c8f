#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// Read-only request body that presents `head`, the file's bytes and `tail`
// as one stream, reading the file from disk as the network layer asks for
// it. The device supports seek() (Qt rewinds a body to resend a request).
class QUpFile : public QIODevice
{
    Q_OBJECT
public:
    QUpFile(const QString &filePath, const QByteArray &head, const QByteArray &tail, QObject *parent = nullptr);
    ~QUpFile() override;

    // Opens the file and then the device, both read-only; false when the file cannot be opened.
    bool openFile();

    qint64 size() const override;
    bool isSequential() const override;
    bool seek(qint64 pos) override;
    void close() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QFile *m_file;
    QByteArray m_head;
    QByteArray m_tail;
    qint64 m_fileSize = 0;
    qint64 m_position = 0;
};
