#pragma once

#include "xreport_global.h"

#include <QByteArray>
#include <QSizeF>
#include <QWidget>

class QPicture;

// Loads a picture from its serialized bytes; false when they do not hold
// a picture.
XREPORT_EXPORT bool loadPicture(QPicture *picture, const QByteArray &bytes);
// Serializes a picture into the bytes (replacing them).
XREPORT_EXPORT bool savePicture(QPicture *picture, QByteArray &bytes);

// One recorded page on screen: the page's picture at a zoom factor on a
// white sheet with a drop shadow.
class XREPORT_EXPORT XReportPreviewPage : public QWidget
{
    Q_OBJECT
public:
    explicit XReportPreviewPage(QWidget *parent = nullptr);

    void setPageBytes(const QByteArray &bytes);
    QByteArray pageBytes() const { return m_pageBytes; }
    // Page size in millimetres; resizes the widget at the current zoom.
    void setPageSize(const QSizeF &mm);
    QSizeF pageSize() const { return m_pageSize; }
    // Clamped to 0.1 .. 7.0; the widget gets the page's size at that zoom.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    void setShadow(bool on);
    bool shadow() const { return m_shadow; }
    // Paint into an off-screen pixmap first.
    void setBufferedPainting(bool on) { m_buffered = on; }
    bool bufferedPainting() const { return m_buffered; }

    static constexpr double minZoom = 0.1;
    static constexpr double maxZoom = 7.0;

signals:
    void pageDoubleClicked(QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QByteArray m_pageBytes;
    double m_zoom = 1.0;
    QSizeF m_pageSize = QSizeF(0, 0);
    bool m_buffered = false;
    bool m_shadow = false;
};
