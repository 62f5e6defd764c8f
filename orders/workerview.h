#pragma once

#include <QListWidget>

// The workers as a grid of icons, loaded from the back-end once when the
// view is built. Each item shows the worker's name and carries the id in its
// tool tip; a double click on a worker emits its id and name.
class WorkerView : public QListWidget
{
    Q_OBJECT
public:
    explicit WorkerView(QWidget *parent = nullptr);

    // Reads a "load_worker" reply (a JSON array of {"id", "username"}).
    void setupWorker(const QString &text);
    void addWorker(const QString &id, const QString &name);

signals:
    void sSelected(QString id, QString name);

public slots:
    void loadWorker();
    void loadWorkerDone();
    void doDbClick();
};
