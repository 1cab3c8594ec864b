#pragma once
// radcomm's window in words: its title, its boxes, its buttons with their hints, the
// help window's title and the save dialog's filters. What it shows of the session, and
// the captions of its fields, are in link_texts.h. Plain C++: no Qt.
#include "link/texts/link_texts.h"

namespace rad::link::texts {

struct ButtonWords {
  const char* caption;
  const char* hint;  // the tooltip; empty for none
};

inline constexpr const char* kWindowTitle = "Связь с прибором ОРИС";
inline constexpr const char* kHelpWindowTitle = "Справка — Связь с прибором ОРИС";
// Cyrillic С, Latin OM, as the window has always spelt it.
inline constexpr const char* kPortGroupTitle = "Выбор СOM порта";
inline constexpr const char* kTimeGroupTitle = "Время";
inline constexpr const char* kDateGroupTitle = "Дата";

inline constexpr ButtonWords kConnectButton{kStartSession, "Установить связь с прибором ОРИС"};
inline constexpr ButtonWords kLastSeriesButton{"Последняя серия", "Сохранить в файл последнюю серию измерений"};
inline constexpr ButtonWords kAllDataButton{"Все измерения", "Сохранить в файл все измерения"};
// The caption says which way the window's width goes: wider (>>) or back (<<).
inline constexpr const char* kMoreCommands = "Расширенные возможности >>";
inline constexpr const char* kFewerCommands = "Расширенные возможности <<";
inline constexpr ButtonWords kMoreButton{kMoreCommands, "Доступ к расширенным возможностям"};
inline constexpr ButtonWords kHelpButton{"Справка", ""};
inline constexpr ButtonWords kExitButton{"Выход", "Выход из программы"};
inline constexpr ButtonWords kSyncTimeButton{"Синхронизировать время", "Установка времени прибора по компьютеру"};
inline constexpr ButtonWords kSyncDateButton{"Синхронизировать дату", "Установка даты прибора по компьютеру"};
inline constexpr ButtonWords kActivityButton{"Показать значения активности",
                                             "Показать последнее и среднее по серии значение ОА"};
inline constexpr ButtonWords kStopMeasuringButton{"Остановить измерения", "Остановить измерения"};
inline constexpr ButtonWords kStartMeasuringButton{"Запустить измерения", "Начать новую серию измерений"};
inline constexpr ButtonWords kClearMemoryButton{"Очистить ОЗУ", "Остановить измерения и очистить ОЗУ"};
inline constexpr ButtonWords kSetNumberButton{"Установить номер прибора", "Установка серийного номера прибора"};
inline constexpr ButtonWords kSetSensitivityButton{"Установить чувствительность", "Установка чувствительности прибора"};

// The save dialog's filters, the first chosen.
inline constexpr const char* kRadFilesFilter = "Файлы RAD (*.rad)";
inline constexpr const char* kAllFilesFilter = "Все файлы (*)";

}  // namespace rad::link::texts
