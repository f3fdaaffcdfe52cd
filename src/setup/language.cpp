/*
 * Loads two catalogs, Qt's and the program's own, for Brazilian Portuguese whatever the system
 * language is. One that fails to load is skipped silently, and its unused translator stays owned
 * by `app`.
 */
#include "setup/language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "platform/core/QtCompat.h"

namespace gardix {

void InstallPortugueseTexts(QCoreApplication& app) {
  const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
  auto* qt = new QTranslator(&app);
  if (qt->load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"),
               platform::core::QtTranslationsPath()))
    QCoreApplication::installTranslator(qt);
  // Installed last, so it is asked first.
  auto* own = new QTranslator(&app);
  if (own->load(QStringLiteral(":/gardixsetup/gardixsetup_pt_BR.qm"))) QCoreApplication::installTranslator(own);
}

}  // namespace gardix
