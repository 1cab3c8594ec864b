#pragma once
// Every text of the link for people, in the window's Russian words: the panels'
// captions and values, the status messages and the questions. radcomm's presenter
// and radlink word the session's typed events with them. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/protocol/secret_input.h"
#include "link/session/link_host.h"
#include "link/session/notices.h"
#include "link/session/port_map.h"
#include "link/session/settings_file.h"
#include "link/session/status_view.h"

namespace rad::link::texts {

inline constexpr const char* kConnected = "Соединение установлено";
inline constexpr const char* kNotConnected = "Соединение не установлено";
inline constexpr const char* kConnecting = "Соединяюсь...";
inline constexpr const char* kFetching = "Получаю параметры...";
inline constexpr const char* kStartSession = "Начать сеанс связи";
inline constexpr const char* kEndSession = "Завершить сеанс";
inline constexpr const char* kNumberPrefix = "Номер прибора: ";
inline constexpr const char* kNoData = "Нет данных";
inline constexpr const char* kTransferring = "Идет передача данных...";
inline constexpr const char* kNoPortChosen = "Для связи требуется выбрать COM порт,\nк которому подключён прибор";
inline constexpr const char* kCannotOpen =
    "Невозможно установить связь по выбранному Вами СОМ порту.\nПопробуйте выбрать другой.";
inline constexpr const char* kNoInstrument = "На выбранном Вами порту отсутствует прибор ОРИС";
inline constexpr const char* kExitQuestion =
    "Внимание! Выход из программы приведет к разрыву связи с прибором!\nВы уверены?";
inline constexpr const char* kClearQuestion =
    "Все измерения в памяти прибора будут удалены без возможности восстановления.\nОчистить ОЗУ прибора?";
inline constexpr const char* kSaveTitle = "Выберите имя файла для сохранения";
inline constexpr const char* kLastOaCaption = "Последнее значение ОА:";
inline constexpr const char* kMeanOaCaption = "Среднее значение ОА:";
inline constexpr const char* kActivityUnit = "Бк/м^3";
// The time and date rows: the window's captions, radlink's status lines.
inline constexpr const char* kComputerTimeCaption = "Время на компьютере";
inline constexpr const char* kInstrumentTimeCaption = "Время на приборе";
inline constexpr const char* kComputerDateCaption = "Дата на компьютере";
inline constexpr const char* kInstrumentDateCaption = "Дата на приборе";
inline constexpr const char* kBusy = "Прибор занят: дождитесь окончания текущей операции.";
inline constexpr const char* kMeasuringStopped = "Измерения остановлены.";
inline constexpr const char* kMeasuringStarted = "Измерения запущены.";
inline constexpr const char* kClearing = "Очистка ОЗУ...";
inline constexpr const char* kMemoryCleared = "ОЗУ очищено.";
inline constexpr const char* kNumberChanged = "Серийный номер изменен.";
inline constexpr const char* kSensitivityChanged = "Чувствительность изменена.";
inline constexpr const char* kPasswordCaption = "Ввод пароля.";
inline constexpr const char* kNumberPasswordPrompt = "Для изменения номера прибора введите пароль.";
inline constexpr const char* kSensitivityPasswordPrompt = "Для изменения чувствительности введите пароль.";
inline constexpr const char* kWrongPassword = "Пароль введен неверно.";
inline constexpr const char* kNumberUnchangeable = "Изменение номера прибора невозможно.";
inline constexpr const char* kSensitivityUnchangeable = "Изменение чувствительности прибора невозможно.";
inline constexpr const char* kNumberCaption = "Ввод номера прибора.";
inline constexpr const char* kNumberPrompt = "Введите новый номер прибора (1-65535).";
inline constexpr const char* kSensitivityCaption = "Ввод чувствительности.";
inline constexpr const char* kSensitivityPrompt =
    "Введите новое значение чувствительности (50-500).Реальное значение чувствительности "
    "[м^3/(c*Бк)]- введенное вами число * 10e-7";
inline constexpr const char* kBadNumber = "Неверно введен номер прибора.";
inline constexpr const char* kBadSensitivity = "Неверное значение чувствительности.";
// "d1.d2d3 *10e-5" from the three characters of a sensitivity.
std::string sensitivityText(std::string_view digits3);
std::string sensitivityLabel(std::string_view sensitivityText);  // "Чувствительность: … м^3/(c*Бк)"
std::string progressText(int percent);                           // "50 %"
// "Последнее значение ОА: … Бк/м^3", or the mean's.
std::string activityLabel(bool mean, const std::optional<protocol::Reading>& activity);

// The instrument sent nothing for `timeoutMs`.
std::string noAnswerText(int64_t timeoutMs);
// Bytes kept coming, yet the reply (or the download) was not over by its deadline.
std::string unfinishedReplyText(int64_t deadlineMs, bool download);
// A download that ended before its stream did.
std::string incompleteDownloadText(const std::string& path, uint64_t bytes);
// The download's file could not be made, or written.
std::string cannotCreateFileText(const std::string& path, const std::string& why);
std::string writeErrorText(const std::string& path, const std::string& why);
// A download's file that would end over the archive, or over a file SQLite keeps
// beside it (session::protectedTarget): radcomm's box, radlink's refusal.
std::string protectedTargetText(const std::string& path, bool companion);
// An earlier download's partial file with bytes in it, to be replaced by this one.
std::string replaceLeftoverText(const session::Cut& partial);
// A complete download that could not take its file's name, and why; `partial` keeps it.
std::string nameKeptText(const std::string& path, const std::string& partial, const session::NameKept& why);
// A last-series stream past the read limit; `cut` says what the file holds.
std::string streamTooLongText(const std::string& cut);
// Panel 2 after a download: the file's name and its size.
std::string savedText(const std::string& path, uint64_t bytes);
// The same with the name as given: "Сохранено в «…»: 8195 байт."
std::string savedAsText(const std::string& name, uint64_t bytes);

// The refusal's first line when the password setting is damaged; names the file and,
// where the file itself could not be read, why.
// "строка N: …": why a radcomm.ini is no settings file.
std::string settingsFaultText(const session::SettingsFault& fault);
std::string damagedPasswordText(const std::string& file, const std::string& fault = {});
// The refusal of a password line longer than protocol::kSecretLineLimit.
std::string secretTooLongText();

// The second line of the "cannot open" message, in plain words.
std::string describeOpenFailure(session::OpenFailure kind, const std::string& device, const std::string& group,
                                const std::string& detail);
// A path the port cannot open as given: the detail of OpenFailure::Other.
inline constexpr const char* kDeviceNameNotUtf8 =
    "в пути есть байты не в кодировке UTF-8, такой путь не открыть: укажите ссылку на устройство с другим именем";
// Why a device is no serial port: the detail of OpenFailure::Other.
std::string notSerialText(session::NotSerial kind);
// What the port said went wrong, in the users' words: its own texts are English.
std::string portErrorText(session::PortError error);
// Why bytes were not sent: the port is not open, or what it said.
inline constexpr const char* kPortNotOpen = "Порт не открыт.";
std::string sendFailedText(session::PortError error);
// The line gone after the open: the device unplugged (nullopt), or the port's error.
std::string lineLostText(const std::string& device, std::optional<session::PortError> error);

// A COM port (`com`: "COM1") left without a device: radcomm.ini at `file` does not
// read as settings, for `fault`.
std::string unassignedPortText(const std::string& com, const std::string& file, const std::string& fault);
// Why a radcomm.ini was not written.
std::string settingsWriteText(const session::SettingsWriteFault& fault);

// Panel 0, panel 1's countdown of the presence check (ticks left, 0..4), panel 2.
std::string connectionText(session::Connection connection);
std::string countdownText(int ticksLeft);
std::string noteText(const session::OperationNote& note);
// "Номер прибора: …"; the instrument's characters as it sent them.
std::string numberLabel(const std::optional<protocol::Reading>& number);

// The session's notices and questions in words, for dialogs that show words: a box
// per notice (an error box for what failed on the line or on a file), an input box
// per question.
class DialogWording : public session::Notices {
 public:
  explicit DialogWording(session::Dialogs& dialogs) : dialogs_(dialogs) {}
  void tell(const session::Notice& notice) override;
  bool confirm(session::Question question) override;
  std::optional<std::string> askPassword(session::Parameter parameter) override;
  std::optional<std::string> askValue(session::Parameter parameter) override;
  std::optional<std::string> askSaveFile() override;
  bool replaceLeftover(const session::Cut& partial) override;

 private:
  session::Dialogs& dialogs_;
};

// A notice's text, as its box says it.
std::string noticeText(const session::Notice& notice);

}  // namespace rad::link::texts
