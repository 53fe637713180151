/*
 * Shows a few settings of the store in three groups: the decimals of each given unit, the
 * automatic backup switch with its interval, and the remembered account and password. The
 * constructor only reads the store and BillProject. save() copies the widgets' values back into
 * the user's record, the basic settings and the system settings, then has the store write the
 * user's documents.
 */
#include "SettingsDialog.h"

#include "BillProject.h"
#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace ProjectSettingSpace;

SettingsDialog::SettingsDialog(const QStringList& units, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Pricer 选项"));
    ProjectSettingHelper* store = ProjectSettingHelper::GetProjectSettingHelper();
    // Backup values come from the current mode's basic settings, yet save() writes into the user's
    // record, so the values shown and the record saved need not start out equal.
    const BasicSettingsInfo basic = store->getCurModeBasicSettings();
    const SysSettingInfo& sys = store->GetSysSettingInfo();

    auto* decimals = new QGroupBox(QStringLiteral("工程量小数位数（按单位）"), this);
    auto* decimalsForm = new QFormLayout(decimals);
    // m_decimals is keyed by unit: a unit given twice gets two rows, but only the last box is kept
    // and saved.
    for (const QString& unit : units) {
        auto* box = new QSpinBox(decimals);
        box->setObjectName(QStringLiteral("decimals_") + unit);
        box->setRange(0, 6);
        box->setValue(BillProject::quantityDecimals(unit));
        decimalsForm->addRow(unit, box);
        m_decimals.insert(unit, box);
    }

    auto* backup = new QGroupBox(QStringLiteral("自动备份"), this);
    auto* backupForm = new QFormLayout(backup);
    m_backup = new QCheckBox(QStringLiteral("开启自动备份"), backup);
    m_backup->setObjectName(QStringLiteral("autoBackup"));
    m_backup->setChecked(basic.AutoBackups);
    m_interval = new QSpinBox(backup);
    m_interval->setObjectName(QStringLiteral("backupMinutes"));
    m_interval->setRange(1, 240);
    m_interval->setSuffix(QStringLiteral(" 分钟"));
    // A stored interval of 0 or below shows as 1, the spin box minimum.
    m_interval->setValue(qMax(1, basic.TimeInterval));
    backupForm->addRow(m_backup);
    backupForm->addRow(QStringLiteral("间隔"), m_interval);

    auto* login = new QGroupBox(QStringLiteral("登录"), this);
    auto* loginForm = new QFormLayout(login);
    m_account = new QLineEdit(sys.account, login);
    m_account->setObjectName(QStringLiteral("account"));
    m_password = new QLineEdit(sys.password, login);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_savePassword = new QCheckBox(QStringLiteral("记住密码"), login);
    m_savePassword->setObjectName(QStringLiteral("savePassword"));
    m_savePassword->setChecked(sys.savePassword);
    // Check boxes as wide as their text: a click beside it does not toggle them.
    m_backup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_savePassword->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    loginForm->addRow(QStringLiteral("账号"), m_account);
    loginForm->addRow(QStringLiteral("密码"), m_password);
    loginForm->addRow(m_savePassword);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Accepting only closes the dialog; nothing reaches the store until save() is called.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(decimals);
    layout->addWidget(backup);
    layout->addWidget(login);
    layout->addWidget(buttons);
}

// Starts from the user's basic settings, so the user's other fields are written back as they were.
void SettingsDialog::save() const
{
    ProjectSettingHelper* store = ProjectSettingHelper::GetProjectSettingHelper();

    // The user's record holds the user's decimals; SaveUserSetting() writes
    // them to the user's decimals table and the rest to the user option document.
    BasicSettingsInfo basic = store->GetUserBasicSettingsInfo();
    // For each unit, every entry with that unit takes the new value; when none matches, a new
    // entry is appended, e.g. unit m3 set to 3 appends {"3", "3", "m3", "-1"}.
    for (auto it = m_decimals.constBegin(); it != m_decimals.constEnd(); ++it) {
        const QString value = QString::number(it.value()->value());
        bool found = false;
        for (DecimalReferUnitInfo& d : basic.DecimalReferUnit) {
            if (d.unit == it.key()) {
                d.QdDecimals = value;
                found = true;
            }
        }
        if (!found)
            basic.DecimalReferUnit.append({value, value, it.key(), QStringLiteral("-1")});
    }
    basic.AutoBackups = m_backup->isChecked();
    basic.TimeInterval = m_interval->value();
    store->SetUserBasicSettingsInfo(basic);
    // The user's record and the basic settings both take the same values.
    store->SetBasicSettingsInfo(basic);

    SysSettingInfo sys = store->GetSysSettingInfo();
    sys.account = m_account->text();
    sys.savePassword = m_savePassword->isChecked();
    // With remembering off, the stored password is cleared rather than kept from before.
    sys.password = sys.savePassword ? m_password->text() : QString();
    store->SetSysSettingInfo(sys); // saves when it changed
    // Called last, after both kinds of settings are set, so the documents it writes hold all the
    // changes.
    store->SaveUserSetting();
}
