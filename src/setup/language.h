#pragma once
// The setup program speaks Portuguese, in its own texts and in those of the
// platform and of Qt that it shows (message boxes, buttons, the directory dialog).
class QCoreApplication;

namespace gardix {

// Installs the translations on `app` (they live as long as it does). Qt's own
// translations come from the system (qt6-translations-l10n, qttranslations5-l10n); without them Qt's
// few texts stay in English and everything else is still Portuguese.
void InstallPortugueseTexts(QCoreApplication& app);

}  // namespace gardix
