#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <functional>

// Answers every modal message box that comes up while it lives and records
// what the boxes said.
class BoxWatcher : public QObject
{
    Q_OBJECT

public:
    BoxWatcher()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                titles << box->windowTitle();
                texts << box->text();
                box->done(QMessageBox::Ok);
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                // Other dialogs: the texts of their labels.
                QStringList parts;
                for (QLabel *label : dialog->findChildren<QLabel *>()) {
                    if (!label->text().isEmpty())
                        parts << label->text();
                }
                titles << dialog->windowTitle();
                texts << parts.join(QLatin1Char('|'));
                dialog->done(QDialog::Accepted);
            }
        });
        timer.start(20);
    }

    QStringList titles;
    QStringList texts;

private:
    QTimer timer;
};

// Records the addresses the desktop is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// A minimal PE image whose version resource holds the given FileVersion
// text (language 0x0804, code page 1200).
inline QByteArray peWithFileVersion(const QString &fileVersion)
{
    auto put16 = [](QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    auto put32 = [](QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    auto wide = [](const QString &s) {
        QByteArray out;
        for (QChar c : s + QChar(0))
            out.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        return out;
    };
    auto pad = [](QByteArray &b) {
        while (b.size() % 4)
            b.append('\0');
    };
    // A node: length, value length, type, key, value, children.
    std::function<QByteArray(const QString &, const QByteArray &, bool, const QList<QByteArray> &)> node;
    node = [&](const QString &key, const QByteArray &value, bool text, const QList<QByteArray> &children) {
        QByteArray b(6, '\0');
        b += wide(key);
        pad(b);
        b += value;
        for (const QByteArray &c : children) {
            pad(b);
            b += c;
        }
        put16(b, 0, quint16(b.size()));
        put16(b, 2, quint16(text ? value.size() / 2 : value.size()));
        put16(b, 4, text ? 1 : 0);
        return b;
    };
    QByteArray fixed(52, '\0');
    put32(fixed, 0, 0xFEEF04BD);
    const QByteArray table = node(QStringLiteral("080404b0"), QByteArray(), true,
                                  {node(QStringLiteral("FileVersion"), wide(fileVersion), true, {})});
    QByteArray translation(4, '\0');
    put16(translation, 0, 0x0804);
    put16(translation, 2, 0x04b0);
    const QByteArray version = node(
        QStringLiteral("VS_VERSION_INFO"), fixed, false,
        {node(QStringLiteral("StringFileInfo"), QByteArray(), true, {table}),
         node(QStringLiteral("VarFileInfo"), QByteArray(), true,
              {node(QStringLiteral("Translation"), translation, false, {})})});

    const quint32 rva = 0x1000;
    QByteArray rsrc(0x58, '\0');
    put16(rsrc, 14, 1);
    put32(rsrc, 16, 16);
    put32(rsrc, 20, 0x80000000u | 0x18);
    put16(rsrc, 0x18 + 14, 1);
    put32(rsrc, 0x18 + 16, 1);
    put32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    put16(rsrc, 0x30 + 14, 1);
    put32(rsrc, 0x30 + 16, 0x804);
    put32(rsrc, 0x30 + 20, 0x48);
    put32(rsrc, 0x48, rva + 0x58);
    put32(rsrc, 0x48 + 4, quint32(version.size()));
    rsrc += version;

    const int pe = 0x40, optional = pe + 24, sections = optional + 224, raw = 0x200;
    QByteArray b(raw, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3c, pe);
    b.replace(pe, 4, QByteArray("PE\0\0", 4));
    put16(b, pe + 4, 0x14c);
    put16(b, pe + 6, 1);
    put16(b, pe + 20, 224);
    put16(b, optional, 0x10b);
    put32(b, optional + 92, 16);
    put32(b, optional + 96 + 16, rva);
    put32(b, optional + 96 + 20, quint32(rsrc.size()));
    b.replace(sections, 6, QByteArray(".rsrc\0", 6));
    put32(b, sections + 8, quint32(rsrc.size()));
    put32(b, sections + 12, rva);
    put32(b, sections + 16, quint32(rsrc.size()));
    put32(b, sections + 20, raw);
    return b + rsrc;
}
