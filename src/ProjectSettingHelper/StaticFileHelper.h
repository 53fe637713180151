#pragma once

#include "sharedinterface_export.h"

#include <QString>

/**
 * Configuration text files of the application, read whole as UTF-8 text.
 * The ribbon-menu files are compiled into the library as a Qt resource
 * (":/SF/RibbonMenu/<mode>/<file>"); plug-in and table-header files lie
 * below the application directory.
 *
 * \code
 * QString menu;
 * if (StaticFileHelper::AquireMenuConfig(QStringLiteral("Qxys"), QStringLiteral("MainMenu.json"), menu))
 *     ...
 * \endcode
 */
class SHAREDINTERFACE_EXPORT StaticFileHelper
{
public:
    /// Reads the resource ":/SF/RibbonMenu/" + \a folder + "/" + \a name into \a out;
    /// false (and \a out untouched) when there is no such file.
    static bool AquireMenuConfig(const QString& folder, const QString& name, QString& out);
    /// Reads application directory + "/cfg/PluginConfig/" + \a name into \a out; false when it does not open.
    static bool AquirePluginConfig(const QString& name, QString& out);
    /// Reads application directory + "/cfg/TableHead/" + \a name into \a out; false when it does not open.
    static bool AquireTableHeadConfig(const QString& name, QString& out);
};
