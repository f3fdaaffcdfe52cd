#pragma once
// Components by class name: what the form reader, the designer's registry and
// TGardix's default database name go by.
#include <QMetaObject>
#include <QObject>
#include <QString>

namespace gardix::platform::core {

// A class's name without namespace ("TGardix").
QString ClassNameOf(const QMetaObject& meta);

// Counts the components owned by `owner` whose ClassName() equals `className` exactly.
int CountOwnedOfClass(const QObject* owner, const QString& className);

}  // namespace gardix::platform::core
