#pragma once

#include "pebuilder.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>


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
    return PeBuilder::withFileVersion(fileVersion);
}
