#pragma once
// The event handler type of stored component properties.
#include <QMetaType>
#include <QObject>
#include <functional>

namespace gardix {

// An event handler: called with the sender (possibly null).
using TNotifyEvent = std::function<void(QObject* sender)>;

}  // namespace gardix

// The platform's own name for it; hosts written for 0.1 may still write it.
namespace gardix::platform::core {
using gardix::TNotifyEvent;
}  // namespace gardix::platform::core

Q_DECLARE_METATYPE(gardix::TNotifyEvent)
