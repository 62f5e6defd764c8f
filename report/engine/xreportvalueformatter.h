/*
 * Holds one value, its data type and the settings that shape its printed text. Type and value come
 * from the constructor and have no setters, while the display settings start from defaults and can
 * be changed between calls. format() is const and reads the settings afresh, so one object can be
 * formatted repeatedly.
 */
#pragma once

#include <QChar>
#include <QString>
#include <QVariant>

// Turns a field's value into the text the field prints.
class XReportValueFormatter
{
public:
    // The numbers double as positions in the name table of dataTypeFromName(); a new type has to
    // be added in both places.
    enum DataType { Text = 0, Number = 1, Date = 2, DateTime = 3, Boolean = 4, Image = 5, Custom = 6 };

    XReportValueFormatter(int dataType, const QVariant &value);

    // The argument is input as well as output: for image and custom types its incoming text goes
    // on to the template and padding.
    void format(QString &text) const;
    QString formattedText() const;

    int dataType() const { return m_dataType; }
    const QVariant &value() const { return m_value; }

    bool numberFormatting() const { return m_formatting; }
    void setNumberFormatting(bool on) { m_formatting = on; }
    bool localized() const { return m_localized; }
    void setLocalized(bool on) { m_localized = on; }
    int fieldWidth() const { return m_fieldWidth; }
    void setFieldWidth(int width) { m_fieldWidth = width; }
    char formatChar() const { return m_format; }
    void setFormatChar(char c) { m_format = c; }
    int precision() const { return m_precision; }
    void setPrecision(int precision) { m_precision = precision; }
    QChar fillChar() const { return m_fillChar; }
    void setFillChar(QChar c) { m_fillChar = c; }
    bool blankIfZero() const { return m_blankIfZero; }
    void setBlankIfZero(bool on) { m_blankIfZero = on; }
    int justifyWidth() const { return m_justifyWidth; }
    void setJustifyWidth(int width) { m_justifyWidth = width; }
    QString dateFormat() const { return m_dateFormat; }
    void setDateFormat(const QString &format) { m_dateFormat = format; }
    QString argTemplate() const { return m_template; }
    void setArgTemplate(const QString &tmpl) { m_template = tmpl; }
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment) { m_alignment = alignment; }

    // The data type named in a value record ("txt", "num", ...); -1 for others.
    static int dataTypeFromName(const QString &name);

protected:
    // Each returns false when formatting ends with its result (blank zero).
    bool formatNumber(QString &text) const;
    void formatDate(QString &text) const;
    void formatDateTime(QString &text) const;
    void formatBool(QString &text) const;

private:
    int m_dataType;
    QVariant m_value;
    // While this is off, the localized flag, field width, format character and precision have no
    // effect.
    bool m_formatting = false;
    bool m_localized = false;
    int m_fieldWidth = 0;
    char m_format = 'f';
    // A negative precision leaves the number of digits to QString::arg().
    int m_precision = -1;
    // Used both for a number's field width and for the final justification.
    QChar m_fillChar = QLatin1Char(' ');
    bool m_blankIfZero = false;
    // Zero or less turns padding off; otherwise m_alignment decides which side is filled.
    int m_justifyWidth = 0;
    // Empty selects the locale's short format, except that a number given as a date-time then
    // prints as nothing.
    QString m_dateFormat;
    QString m_template;
    int m_alignment = Qt::AlignLeft;
};
