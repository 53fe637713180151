#pragma once
// The product-area service of the application's closed library zVev: which
// regional edition ("JL", "SC", "YN" or the default) is running.
#include <QHash>
#include <QObject>
#include <QString>

#if defined(ZVEV_BUILD)
#define ZVEV_EXPORT __attribute__((visibility("default")))
#else
#define ZVEV_EXPORT
#endif

/// The regional edition of the running application, read from
/// `<application directory>/cfg/area.ini` (see docs/standins.md); one per process.
class ZVEV_EXPORT VevMain : public QObject
{
    Q_OBJECT
public:
    /// Kinds of program of the application; the message bus prints these names.
    enum VEV_APP_TYPE {
        APP_NONE = 0,    // not a known program
        APP_MAIN = 1,    // the main program
        APP_PAGE = 2,    // a plug-in page process
        APP_SERVICE = 3, // the background service
        APP_BATCH = 4,   // the batch service
        APP_HELPER = 5,  // a companion (helper) program
        APP_LOGIN = 6    // the account login process
    };
    Q_ENUM(VEV_APP_TYPE)

    /// The process-wide instance; created on first call, never null.
    static VevMain* GetInstance();

    /// Area code of the running edition ("JL", "SC", "YN", ...); empty for the
    /// default edition.
    QString GetProdArea() const;
    /// True when the running edition is "JL".
    bool IsProdAreaJL() const;
    /// True when the running edition is "YN".
    bool IsProdAreaYN() const;
    /// A configuration value of the running edition ("AreaVer", ...); empty
    /// text for a key the edition does not know.
    QString GetAreaConfigValue(const QString& key) const;

    /// Reads the edition again from the application directory (tests change it).
    void Reload();

private:
    VevMain();
    QString m_area;
    QHash<QString, QString> m_values;
};
