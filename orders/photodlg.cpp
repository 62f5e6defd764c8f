/*
 * Lets the user choose a catalogue and then one of its photos. The catalogue request goes out when
 * the event loop runs, and its reply fills the tree. A click on a tree row passes the id from the
 * hidden column 1 to the photo view, which loads the list itself; a double click there ends the
 * dialog with the chosen id and name.
 */
#include "photodlg.h"
#include "ui_photodlg.h"

#include "mynetwork.h"
#include "photonet.h"
#include "treemodel.h"

#include <QNetworkReply>
#include <QTimer>

PhotoDlg::PhotoDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PhotoDlg)
    , m_treeModel(new TreeModel(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    ui->tvCatelog->setModel(m_treeModel);
    ui->tvCatelog->hideColumn(1);

    connect(ui->tvCatelog, &QTreeView::clicked, this, &PhotoDlg::doCatelogClick);
    connect(ui->photoView, &QAbstractItemView::doubleClicked, this, &PhotoDlg::doDoubleClick);
    connect(ui->tbSearch, &QToolButton::clicked, this, &PhotoDlg::doSearch);
    connect(ui->leKeywords, &QLineEdit::textChanged, ui->photoView, &PhotoView::filter);
    // The zero timer holds the request back until control returns to the event loop, after the
    // constructor has finished.
    QTimer::singleShot(0, this, &PhotoDlg::loadCatelog);
}

PhotoDlg::~PhotoDlg()
{
    delete ui;
}

void PhotoDlg::loadCatelog()
{
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_catelog"));
    connect(reply, &QNetworkReply::finished, this, &PhotoDlg::loadCatelogDone);
}

void PhotoDlg::loadCatelogDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), false);
    if (!reply)
        return;
    // Empty lines are kept, so the model receives every line at its original position.
    m_treeModel->buildFromText(MyNetwork::replyText(reply).split(QLatin1Char('\n'), Qt::KeepEmptyParts));
    ui->tvCatelog->expand(m_treeModel->index(0, 0));
}

void PhotoDlg::doCatelogClick()
{
    const QModelIndex current = ui->tvCatelog->currentIndex();
    if (!current.isValid())
        return;
    // The click may be on the visible column, so the id is read from column 1 of the same row
    // under the same parent.
    ui->photoView->loadPhoto(current.sibling(current.row(), 1).data().toString());
}

void PhotoDlg::doDoubleClick()
{
    const QModelIndex current = ui->photoView->currentIndex();
    // Both members are set before the signal, so a receiver of selected() and a caller reading
    // photoId() after the dialog closes get the same values.
    m_photoId = current.data(Qt::UserRole).toString();
    m_photoName = current.data(Qt::DisplayRole).toString();
    emit selected(m_photoId, m_photoName);
    accept();
}

void PhotoDlg::doSearch()
{
    const QString keyword = ui->leKeywords->text();
    if (keyword.isEmpty())
        ui->photoView->loadAllPhotos();
    else
        ui->photoView->filter(keyword);
}
