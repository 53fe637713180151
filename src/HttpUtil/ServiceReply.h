#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QMetaType>

/// A plain call-back of a service request: called with a pointer to the
/// NUL-terminated bytes of the answer.
typedef void (*funcBack)(void*);

/**
 * The answer to one service request, as the service channels hand it to the
 * waiting caller. Registered with the meta-type system as "ServiceReply".
 */
struct SHAREDINTERFACE_EXPORT ServiceReply
{
    int status = 0;    ///< the service's status for the request (its status word)
    QByteArray data;   ///< the answer's bytes; empty when none came
    bool busy = false; ///< set while the answer is being read
    bool ok = false;   ///< whether the answer that was read belongs to this request
};

Q_DECLARE_METATYPE(ServiceReply)
Q_DECLARE_METATYPE(funcBack)
