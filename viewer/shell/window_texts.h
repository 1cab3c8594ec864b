#pragma once
// Texts and a helper the rooms of the viewer's main window share.
#include <QString>
#include <string>

namespace rad::viewer::shell {

inline const QString kWindowTitle = QStringLiteral("Визуализация данных");
inline constexpr int kInfoPanelHeight = 110;
inline constexpr int kStatusPanel0Width = 230;  // as designed; wider for a longer text
inline constexpr int kTimeLabelWidth = 100;     // the start and end times as designed
inline constexpr int kSensitivityLabelWidth = 172;
inline const QString kOpenPrompt = QStringLiteral("Откройте файл для просмотра");
inline const QString kViewingFile = QStringLiteral("Просмотр файла ");
inline const QString kOpenFilter = QStringLiteral("Двоичные файлы (*.rad);;Все файлы (*)");

inline QString toQString(const std::string& s) { return QString::fromStdString(s); }

}  // namespace rad::viewer::shell
