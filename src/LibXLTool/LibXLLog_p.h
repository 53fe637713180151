#pragma once
// Internal: the log category of the workbook classes.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLibXL)
