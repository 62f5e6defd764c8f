/*
 * Keeps one error at a time: a later call overwrites message and code, and an empty message leaves
 * no error set.
 */
#include "xreporterror.h"

void XReportError::setError(const QString &msg, int code)
{
    m_code = code;
    m_hasError = !msg.isEmpty();
    m_message = msg;
}
