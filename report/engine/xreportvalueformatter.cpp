/*
 * Builds the text in up to three steps: conversion by data type, insertion into a template,
 * padding to a width. Each step works on the result of the one before, so the order decides what
 * gets padded. A blanked zero ends the work after the first step and is neither wrapped nor
 * padded.
 */
#include "xreportvalueformatter.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

XReportValueFormatter::XReportValueFormatter(int dataType, const QVariant &value)
    : m_dataType(dataType), m_value(value)
{
}

// The position in the table is the DataType value, so both must keep the same order. Case is
// ignored: "DATE" gives 2.
int XReportValueFormatter::dataTypeFromName(const QString &name)
{
    static const char *const names[] = { "txt", "num", "date", "datetime", "bool", "img", "cust" };
    for (int i = 0; i < 7; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString XReportValueFormatter::formattedText() const
{
    // Image and custom values add nothing to this empty start, so only a template or padding can
    // give them text here.
    QString text;
    format(text);
    return text;
}

void XReportValueFormatter::format(QString &text) const
{
    switch (m_dataType) {
    case Text:
        text = m_value.toString();
        break;
    case Number:
        if (!formatNumber(text))
            return;
        break;
    case Date:
        formatDate(text);
        break;
    case DateTime:
        formatDateTime(text);
        break;
    case Boolean:
        formatBool(text);
        break;
    default:
        break; // images and custom values keep the text they were given
    }

    // A template without a percent sign has no place for the value and is skipped. "%1 kg" turns 5
    // into "5 kg".
    if (!m_template.isEmpty() && m_template.contains(QLatin1Char('%')))
        text = m_template.arg(text);

    // Padding counts the template's characters too: "5 kg" at width 6, right aligned, gets two
    // fill characters in front. Longer text is not cut, and centred text is not padded.
    if (m_justifyWidth > 0) {
        if (m_alignment & Qt::AlignLeft)
            text = text.leftJustified(m_justifyWidth, m_fillChar);
        else if (m_alignment & Qt::AlignRight)
            text = text.rightJustified(m_justifyWidth, m_fillChar);
    }
}

bool XReportValueFormatter::formatNumber(QString &text) const
{
    const double number = m_value.toDouble();
    // The unrounded number is compared, so 0.001 is not blanked even if its precision would print
    // it as 0.
    if (m_blankIfZero && number == 0.0) {
        text.clear();
        return false;
    }
    if (m_formatting) {
        // The L asks for the default locale's separators. Field width, format and precision apply
        // only in this branch; otherwise the value keeps its own text form.
        const QString pattern = m_localized ? QStringLiteral("%L1") : QStringLiteral("%1");
        text = pattern.arg(number, m_fieldWidth, m_format, m_precision, m_fillChar);
    } else {
        text = m_value.toString();
    }
    return true;
}

void XReportValueFormatter::formatDate(QString &text) const
{
    // A value that does not convert gives an invalid date, which prints as empty text.
    const QDate date = m_value.toDate();
    if (m_dateFormat.isEmpty())
        text = date.toString(QLocale().dateFormat(QLocale::ShortFormat));
    else
        text = date.toString(m_dateFormat);
}

void XReportValueFormatter::formatDateTime(QString &text) const
{
    switch (static_cast<QMetaType::Type>(m_value.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        // A number counts seconds after midnight.
        if (m_dateFormat.isEmpty()) {
            text.clear();
            return;
        }
        // 3661 with "hh:mm:ss" prints 01:01:01. QTime wraps at midnight, so 86400 starts again at
        // zero.
        const QTime time = QTime(0, 0, 0, 0).addSecs(m_value.toInt());
        text = time.toString(m_dateFormat);
        return;
    }
    default:
        break;
    }
    const QDateTime dateTime = m_value.toDateTime();
    if (m_dateFormat.isEmpty())
        text = dateTime.toString(QLocale().dateTimeFormat(QLocale::ShortFormat));
    else
        text = dateTime.toString(m_dateFormat);
}

void XReportValueFormatter::formatBool(QString &text) const
{
    text = m_value.toBool() ? QCoreApplication::translate("XReportValueFormatter", "true")
                            : QCoreApplication::translate("XReportValueFormatter", "false");
}
