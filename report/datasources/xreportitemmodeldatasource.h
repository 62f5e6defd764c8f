#pragma once

#include "xreportdatasource.h"

#include <QAbstractItemModel>
#include <QPointer>

// Rows and columns of an item model the application registered with the
// report (XReport::addItemModel), with its header data and item-data roles.
// The model is read live: every call sees its current state.
class XReportItemModelDataSource : public XReportDataSource
{
    Q_OBJECT
public:
    explicit XReportItemModelDataSource(QObject *parent = nullptr);

    int rowCount() const override;
    int columnCount() const override;
    bool read(XReportXMLReader *reader) override;
    bool open() override;
    bool close() override;
    bool first() override;
    bool last() override;
    bool next() override;
    bool previous() override;
    bool hasNext() override;
    bool seek(int row) override;
    int size() override;
    bool reQuery() override;
    QVariant value(const QString &column, bool *ok, int role) override;
    QVariant value(int column, bool *ok, int role) override;
    bool isValid() override;
    bool evaluate(XReportEvaluator *evaluator) override;
    QString columnName(int column) const override;
    QString columnTitle(int column) const override;
    QString rowTitle(int row) const override;
    int columnIndex(const QString &column) override;
    QString columnToolTip(int column) override;
    // True when a model is set; otherwise reports the missing model.
    virtual bool checkModel();

    // Sets the model directly, bypassing the definition's registry.
    void setPivotModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    QString modelID() const { return m_modelID; }
    void setModelID(const QString &id) { m_modelID = id; }
    QString requestText() const { return m_requestText; }

private:
    QPointer<QAbstractItemModel> m_model;
    QString m_modelID;
    QString m_requestText;
};
