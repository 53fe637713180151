#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QMetaType>

/// A plain call-back of a service request. What the pointer points to is the
/// channel's: the batch channel passes the NUL-terminated bytes of the answer,
/// the service client a QByteArray that holds the call-back's bytes (valid only
/// during the call).
typedef void (*funcBack)(void*);

/**
 * The answer to one service request, as the service channels hand it to the
 * waiting caller: the service client (ServicesUtil), the batch channel
 * (zAzeUtil) and the window channel (zAzeMessage). Registered with the
 * meta-type system as "ServiceReply".
 */
struct SHAREDINTERFACE_EXPORT ServiceReply
{
    int status = 0;    ///< the service's status for the request (its status word)
    QByteArray data;   ///< the answer's bytes; empty when none came
    bool busy = false; ///< set while the answer is being read
    bool ok = false;   ///< whether the answer that was read belongs to this request
    /// Set when the waiting caller gave up: a late answer then goes to the
    /// channel's doGotMsg signal instead.
    bool abandoned = false;
};

Q_DECLARE_METATYPE(ServiceReply)
Q_DECLARE_METATYPE(funcBack)
