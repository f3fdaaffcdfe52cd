#pragma once
// The event handler type of stored component properties.
#include <QMetaType>
#include <QObject>
#include <functional>

namespace gardix {

// An event handler: called with the sender (possibly null).
using TNotifyEvent = std::function<void(QObject* sender)>;

}  // namespace gardix


Q_DECLARE_METATYPE(gardix::TNotifyEvent)
