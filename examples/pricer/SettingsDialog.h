#pragma once
// The options dialog over a few settings of the store: the bill decimals of
// some units, automatic backup, and the remembered login.

#include <QDialog>
#include <QMap>

class QCheckBox;
class QLineEdit;
class QSpinBox;

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    /// Shows the store's values for \a units.
    explicit SettingsDialog(const QStringList& units, QWidget* parent = nullptr);

    /// Puts the values shown into the store and saves the user's documents
    /// (the password is sealed by the store, never written in clear).
    void save() const;

private:
    QMap<QString, QSpinBox*> m_decimals; // unit -> its bill decimals
    QCheckBox* m_backup;
    QSpinBox* m_interval;
    QLineEdit* m_account;
    QLineEdit* m_password;
    QCheckBox* m_savePassword;
};
