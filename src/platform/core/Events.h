#pragma once
#include <QMetaType>
#include <QObject>
#include <functional>

namespace gardix::platform::core {

// An event handler: called with the sender (possibly null).
using TNotifyEvent = std::function<void(QObject* sender)>;

}  // namespace gardix::platform::core

Q_DECLARE_METATYPE(gardix::platform::core::TNotifyEvent)
