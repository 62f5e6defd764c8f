#pragma once

#include "scriptpin.h"

#include <QMainWindow>
#include <QStringList>

// Draws script pins onto copies of the cached photos and stores the copies
// as photo/painter/<photo id>.jpg, where the marking window shows them: a red
// line between the pin's points, a red dot at each end and the label
// "key(value)" starting at the middle of the line.
//
//     painter.clearPainted();
//     for (const scriptPin &pin : pins)
//         painter.paintPin(pin);          // pins of one photo accumulate on its copy
//
// The first pin painted for a photo after clearPainted() starts again from the
// clean cached photo: an extra photo's file for a positive id, the main photo
// of product N for the id "-N" (or "0"). Photo ids that are not numbers are
// passed over. Never shown.
class PainterText : public QMainWindow
{
    Q_OBJECT
public:
    explicit PainterText(QWidget *parent = nullptr);

    // Always true; a photo that cannot be read leaves no painted copy.
    bool paintPin(const scriptPin &pin);
    void clearPainted();

    QStringList painted() const;

private:
    QStringList m_painted;
};
