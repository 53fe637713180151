#pragma once
// A project's bill of quantities and the amounts the pricing rules make of it.

#include <QList>
#include <QString>

struct BillItem
{
    QString code;
    QString name;
    QString unit;
    double quantity = 0; // as measured
    double price = 0;    // unit price as entered
};

/// One row as shown: every amount rounded with the decimals of the settings store.
struct BillRow
{
    QString quantityText;
    double quantity = 0; // the rounded quantity, which the amount is made from
    QString priceText;
    double price = 0;
    QString amountText;
    double amount = 0;
};

struct BillProject
{
    QString path;
    QString name;
    QList<BillItem> items;

    /// Reads the project file \a file (a JSON object {"name", "items": [...]});
    /// false, with \a error set, when it cannot be read or holds no bill.
    bool load(const QString& file, QString& error);

    /// \a item rounded for display: the quantity with the bill decimals of its
    /// unit, the price and the amount with the price decimals.
    static BillRow rowOf(const BillItem& item);
    /// The bill decimals of \a unit in the settings store (the engineering
    /// amount decimals for a unit without its own entry).
    static int quantityDecimals(const QString& unit);
};
