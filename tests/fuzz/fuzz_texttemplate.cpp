// A text source with a text template: the input is the template, and after
// a line "<!-- DATA -->" the rows of the source (customer;item;qty, a header
// line first). Without that line the rows are a fixed set. The definition
// groups the rows by customer and sums the quantities, so that every kind
// of block has a band to fill it.

#include "fuzzsupport.h"

#include "xreport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>

namespace {

const QByteArray dataMarker("<!-- DATA -->\n");

const char *const definition = R"(<XReport version="2.0" name="fuzz">
  <datasources>
    <datasource id="orders" type="txt" columnDelimiter="semicolon" hasColumnHeader="true">%1</datasource>
  </datasources>
  <parameters><parameter id="title" type="string">Orders</parameter></parameters>
  <variables>
    <variable id="total" funcType="SUM" scope="REPORT">orders.qty</variable>
    <variable id="subtotal" funcType="SUM" scope="REPORT">orders.qty</variable>
  </variables>
  <pageheader height="10"><field id="pageno" ftype="sys" posX="0" posY="0" width="20" height="6">pageno</field></pageheader>
  <pagefooter height="10"><label id="foot" posX="0" posY="0" width="20" height="6">end</label></pagefooter>
  <reportheader height="10"><label id="start" posX="0" posY="0" width="40" height="6">start</label></reportheader>
  <reportfooter height="10"><field id="grand" ftype="var" posX="0" posY="0" width="30" height="6">total</field></reportfooter>
  <details>
    <detail datasource="orders" height="8">
      <items>
        <field id="item" posX="0" posY="0" width="60" height="6">orders.item</field>
        <field id="qty" posX="80" posY="0" width="20" height="6">orders.qty</field>
      </items>
      <groups>
        <group id="customer" groupExp="orders.customer" resetVariables="subtotal">
          <groupheader height="8"><field id="cust" posX="0" posY="0" width="60" height="6">orders.customer</field></groupheader>
          <groupfooter height="8"><field id="sub" ftype="var" posX="0" posY="0" width="30" height="6">subtotal</field></groupfooter>
        </group>
      </groups>
    </detail>
  </details>
</XReport>
)";

const char *const fixedRows = "customer;item;qty\nAcme;bolt;3\nAcme;nut;4\nZeta;hinge;2\n";

QString escaped(const QByteArray &text)
{
    return QString::fromUtf8(text).toHtmlEscaped();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    if (FuzzSupport::readsFixedRow(input))
        return 0;
    const int marker = input.indexOf(dataMarker);
    const QByteArray templateText = marker < 0 ? input : input.left(marker);
    const QByteArray rows = marker < 0 ? QByteArray(fixedRows) : input.mid(marker + dataMarker.size());

    const QDir dir(FuzzSupport::scratch());
    const QString templateFile = dir.filePath(QStringLiteral("template.tpl"));
    QFile file(templateFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(templateText);
    file.close();

    XReport report;
    FuzzSupport::load(report, QString::fromLatin1(definition).arg(escaped(rows)));
    report.runReportToText(dir.filePath(QStringLiteral("out.txt")), templateFile);
    return 0;
}
