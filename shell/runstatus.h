#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// Process-wide store of the values a page's print request leaves behind
// for the print front end and the report data sources. Created on first
// use; read and written on the GUI thread only.
class RunStatus : public QObject
{
    Q_OBJECT

public:
    // The process-wide instance; null once the exit-time cleanup ran.
    static RunStatus *instance();

    // Replaces the value of name; a name occurs at most once.
    void setParam(const QString &name, const QString &value);
    QMap<QString, QString> params() const;
    QString appKey() const;
    QString hasApp() const;

    void setSubstitute(bool on) { substitute = on; }
    void setAppKey(const QString &key) { m_appKey = key; }
    void setHasApp(const QString &text);

    // True while report data come from the substitute URL of the page.
    bool substitute = false;

signals:
    // The hasApp text changed.
    void hasAppChanged();

private:
    RunStatus();
    ~RunStatus() override;
    static void destroy();

    QMap<QString, QString> m_params;
    QString m_appKey;
    QString m_hasApp;
};
