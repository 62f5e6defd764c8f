/*
 * Shows an order's photo from disk and hands the same file to the desktop for editing. showPhoto()
 * and edit() both take the path from photoPath(), which works on the stored id, so showPhoto()
 * must store the new id before it asks for the path.
 */
#include "outitemmarkpanel.h"
#include "ui_outitemmarkpanel.h"

#include "desktopfiles.h"
#include "programdir.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

namespace {

// A photo id from an order names a file inside the photo folder only.
bool isPlainId(const QString &id)
{
    return !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && !id.contains(QLatin1String(".."))
        && !id.contains(QChar(0));
}

}

OutitemMarkPanel::OutitemMarkPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::OutitemMarkPanel)
{
    ui->setupUi(this);
    connect(ui->lbEdit, &LabelButton::clicked, this, &OutitemMarkPanel::edit);
}

OutitemMarkPanel::~OutitemMarkPanel()
{
    delete ui;
}

QString OutitemMarkPanel::photoPath() const
{
    if (!isPlainId(m_photoId))
        return QString();
    const QString folder = ProgramDir::filePath(QStringLiteral("photo/resize"));
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    return folder + tr("/%1.jpg").arg(m_photoId);
}

void OutitemMarkPanel::showPhoto(const QString &id)
{
    // The old picture goes first, so an id without a path or a file that does not load leaves the
    // view empty instead of showing the photo of the previous id.
    ui->view->clear();
    m_photoId = id;
    const QString path = photoPath();
    if (path.isEmpty())
        return;
    const QImage image(path);
    if (!image.isNull())
        ui->view->setPixmap(QPixmap::fromImage(image));
}

void OutitemMarkPanel::edit()
{
    const QString path = photoPath();
    if (!path.isEmpty())
        DesktopFiles::open(path);
}

OutitemMarkView::OutitemMarkView(QWidget *parent)
    : QGraphicsView(parent)
{
}
