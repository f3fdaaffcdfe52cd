#pragma once
// Where Qt 5.15 (gardix3) and Qt 6 (gardix4) differ, so that the rest of the code
// reads the same on both. Nothing else in the tree tests QT_VERSION.
#include <QLibraryInfo>
#include <QMetaProperty>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringDecoder>
#else
#include <QTextCodec>
#endif
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#include <QFont>
#include <QWidget>
#endif

namespace gardix::platform::core {

// Types are compared by id: Qt 5's QMetaType cannot be copied.
inline int MetaTypeId(const QMetaProperty& property) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return property.metaType().id();
#else
  return property.userType();
#endif
}

inline int MetaTypeId(const QVariant& value) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return value.typeId();
#else
  return value.userType();
#endif
}

inline QString MetaTypeName(int typeId) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return QString::fromLatin1(QMetaType(typeId).name());
#else
  return QString::fromLatin1(QMetaType::typeName(typeId));
#endif
}

// Qt 6's meaning: no value (or a null pointer). Qt 5 also calls a variant holding
// a null QString null, which would turn an empty text into "no value".
inline bool IsNull(const QVariant& value) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return value.isNull();
#else
  if (!value.isValid() || value.userType() == QMetaType::Nullptr) return true;
  return (QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject) && value.isNull();
#endif
}

inline bool ConvertTo(QVariant& value, int typeId) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return value.convert(QMetaType(typeId));
#else
  return value.convert(typeId);
#endif
}

// Where Qt's own translations (qtbase_*.qm) are installed.
inline QString QtTranslationsPath() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
  return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

// Strict UTF-8: nullopt for an invalid or cut sequence. An initial byte order
// mark is kept as U+FEFF, not skipped, so no byte of the input is lost.
inline std::optional<QString> DecodeUtf8(const QByteArray& bytes) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
#else
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
  if (state.invalidChars != 0 || state.remainingChars != 0) return std::nullopt;
#endif
  return text;
}

#if defined(QT_WIDGETS_LIB)
// Makes `window` the active window of the widgets at once. The offscreen platform
// never activates a window by itself, and forms rely on activation (FormActivate).
// Later Qt 6 releases deprecate the call; it has no replacement that acts at once.
inline void SetActiveWindow(QWidget* window) {
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  QApplication::setActiveWindow(window);
  QT_WARNING_POP
}

// Qt 5's offscreen platform has no theme: its default font is 12 pt at 100 dpi,
// where Qt 6 there and Qt 5 on a desktop use the generic theme's 9 pt "Sans Serif"
// (12 pixels at 96 dpi). Headless runs take that one, so dialogs lay out the same.
inline void UseDesktopDefaultFont() {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
  QFont font(QStringLiteral("Sans Serif"));
  font.setPixelSize(12);
  QApplication::setFont(font);
#endif
}

// Qt 5 gives no activation to a window shown again while the platform still counts
// it as focused (the offscreen platform sees no change), so the widgets never see
// it active. Makes them agree; Qt 6 activates it by itself.
inline void ActivateShownWindow(QWidget* window) {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
  if (window->isVisible() && !window->isActiveWindow() && QGuiApplication::focusWindow() == window->windowHandle())
    SetActiveWindow(window);
#else
  Q_UNUSED(window)
#endif
}
#endif

}  // namespace gardix::platform::core
