#pragma once

#include "xreport_global.h"

#include <QString>

// The error holder of a report run: every engine failure ends up here as a
// message with a code; the caller reads it after the run.
class XREPORT_EXPORT XReportError
{
public:
    XReportError() = default;

    // Stores the code and the message; has-error follows whether the
    // message is non-empty, so an empty message clears the error.
    void setError(const QString &msg, int code = -1);

    bool hasError() const { return m_hasError; }
    bool isOK() const { return !m_hasError; }
    int errorCode() const { return m_code; }
    QString errorMsg() const { return m_message; }

private:
    bool m_hasError = false;
    int m_code = 0;
    QString m_message;
};
