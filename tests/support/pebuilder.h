#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds small Windows PE images with a version resource, for tests of the
// file version reader and of what uses it.
namespace PeBuilder {

void putU16(QByteArray &b, int at, quint16 v);
void putU32(QByteArray &b, int at, quint32 v);

// One node of a version resource: header, key, value and children, each
// aligned to 32 bits. Text nodes count their value in UTF-16 units.
QByteArray versionNode(const QString &key, const QByteArray &value, bool text,
                       const QList<QByteArray> &children = {});
// A zero-terminated UTF-16LE text.
QByteArray utf16z(const QString &s);

struct VersionSpec {
    QString tableKey = QStringLiteral("080404b0");
    QString fileVersion = QStringLiteral("3, 1, 0, 2");
    quint16 language = 0x0804;
    quint16 codePage = 0x04b0;
    bool withTranslation = true;
    bool withFileVersion = true;
};

// A VS_VERSION_INFO resource built from the given description.
QByteArray versionInfo(const VersionSpec &spec);

// A minimal PE image (PE32 or PE32+) with one ".rsrc" section that holds the
// resource tree type 16 / id 1 / language 0x804 and the version data last.
QByteArray peImage(const QByteArray &version, bool pe64);

// A PE32 image whose version resource holds the given FileVersion text.
QByteArray withFileVersion(const QString &fileVersion);

}
