/*
 * Puts Qt's own dialogs and buttons into Russian with two translators on the application: Qt's
 * catalogue and, above it, a small table of paper sizes and units. Qt asks the translator
 * installed last first and goes on to the next when it gets a null string, so the table needs to
 * hold only the texts it replaces. The application owns both translators once they are set up.
 */
#include "translations/qt_russian.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace rad::translations {

namespace {

// The paper sizes and units of the printer's properties, which Qt's catalogue leaves
// in English («Envelope C5», «A4 Extra») or gets wrong («дм», a decimetre, for an inch;
// «P̸» for a pica). Asked before the catalogue, it answers only these.
class PageTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // No catalogue file is loaded into this translator, so the base class would report it as empty
  // and installTranslator would return false for it.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    // Built once, at the first call, and kept for all later ones.
    static const QHash<QByteArray, QString> sizes = pageSizeNames(), units = unitNames();
    // The context picks the table, so the same English word used elsewhere in Qt is left alone.
    const QHash<QByteArray, QString>* table = qstrcmp(context, "QPageSize") == 0          ? &sizes
                                              : qstrcmp(context, "QPageSetupWidget") == 0 ? &units
                                                                                          : nullptr;
    // A key that is not in the table gives a null string, which hands the text on to the
    // catalogue: "A4 Extra" is answered here, plain "A4" is not.
    return table ? table->value(QByteArray(sourceText)) : QString();
  }

 private:
  static QHash<QByteArray, QString> pageSizeNames() {
    QHash<QByteArray, QString> t;
    // Keys are compared byte for byte with Qt's source texts, so one changed space or digit leaves
    // an entry without effect. The markers %1 and %2 must stay in the translation, as the numbers
    // are put in their place afterwards.
    const char* const pairs[][2] = {
        {"Letter / ANSI A", "Леттер / ANSI A"},
        {"Legal", "Лигал"},
        {"Executive (7.5 x 10 in)", "Экзекьютив (7,5 × 10 дюймов)"},
        {"Executive (7.25 x 10.5 in)", "Экзекьютив (7,25 × 10,5 дюйма)"},
        {"Folio (8.27 x 13 in)", "Фолио (8,27 × 13 дюймов)"},
        {"Ledger / ANSI B", "Леджер / ANSI B"},
        {"Tabloid / ANSI B", "Таблоид / ANSI B"},
        {"A3 Extra", "A3 увеличенный"},
        {"A4 Extra", "A4 увеличенный"},
        {"A4 Plus", "A4 удлинённый"},
        {"A4 Small", "A4 уменьшенный"},
        {"A5 Extra", "A5 увеличенный"},
        {"B5 Extra", "B5 увеличенный"},
        {"Legal Extra", "Лигал увеличенный"},
        {"Letter Extra", "Леттер увеличенный"},
        {"Letter Plus", "Леттер удлинённый"},
        {"Letter Small", "Леттер уменьшенный"},
        {"Tabloid Extra", "Таблоид увеличенный"},
        {"Architect A", "Архитектурный A"},
        {"Architect B", "Архитектурный B"},
        {"Architect C", "Архитектурный C"},
        {"Architect D", "Архитектурный D"},
        {"Architect E", "Архитектурный E"},
        {"%1 x %2 in", "%1 × %2 дюймов"},
        {"Note", "Ноут"},
        {"Quarto", "Кварто"},
        {"Statement", "Стейтмент"},
        {"Super A", "Супер A"},
        {"Super B", "Супер B"},
        {"Postcard", "Открытка"},
        {"Double Postcard", "Двойная открытка"},
        {"PRC 32K Big", "PRC 32K большой"},
        {"Fan-fold US (14.875 x 11 in)", "Фальцованная США (14,875 × 11 дюймов)"},
        {"Fan-fold German (8.5 x 12 in)", "Фальцованная немецкая (8,5 × 12 дюймов)"},
        {"Fan-fold German Legal (8.5 x 13 in)", "Фальцованная немецкая Лигал (8,5 × 13 дюймов)"},
        {"Envelope Monarch", "Конверт «Монарх»"},
        {"Envelope Personal", "Конверт личный"},
        {"Envelope Invite", "Конверт пригласительный"},
        {"Envelope Italian", "Конверт итальянский"},
        {"Envelope Chou 3", "Конверт Тё 3"},
        {"Envelope Chou 4", "Конверт Тё 4"},
        {"Envelope Kaku 2", "Конверт Каку 2"},
        {"Envelope Kaku 3", "Конверт Каку 3"},
        {"Envelope You 4", "Конверт Ю 4"},
    };
    for (const auto& [english, russian] : pairs) t.insert(english, QString::fromUtf8(russian));
    // The envelopes named by their sizes keep them: «Envelope C5» is «Конверт C5».
    for (const char* size : {"B4", "B5", "B6", "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C65", "C7", "DL"})
      t.insert(QByteArray("Envelope ") + size, QStringLiteral("Конверт ") + QLatin1String(size));
    for (const char* number : {"9", "10", "11", "12", "14"})
      t.insert(QByteArray("Envelope US ") + number, QStringLiteral("Конверт США № ") + QLatin1String(number));
    // Both ends are included: "Envelope PRC 1" to "Envelope PRC 10", with the number kept in the
    // Russian name.
    for (int n = 1; n <= 10; ++n)
      t.insert("Envelope PRC " + QByteArray::number(n), QStringLiteral("Конверт PRC %1").arg(n));
    return t;
  }
  // The pica key spells the stroke through the P as the two UTF-8 bytes of U+0338, since the
  // lookup compares bytes and not how the text looks.
  static QHash<QByteArray, QString> unitNames() {
    return {{"Inches (in)", QStringLiteral("Дюймы (дюйм)")},
            {"Pica (P\xcc\xb8)", QStringLiteral("Пики (1/6 дюйма)")},
            {"Didot (DD)", QStringLiteral("Пункты Дидо (п. Д.)")},
            {"Cicero (CC)", QStringLiteral("Цицеро (12 п. Д.)")}};
  }
};

}  // namespace

// Returns false if neither catalogue loads, and then the page texts are not installed either. They
// go in only after the catalogue has been installed, which also gives them their place in front of
// it.
bool installQtRussian(QCoreApplication& app) {
  // In this folder load tries names from the most specific down, such as qt_ru_RU.qm and then
  // qt_ru.qm; the qtbase names are tried only when no "qt" catalogue loads.
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(&app);
  // "qt" is the catalogue that pulls in qtbase and the other modules' texts.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"), QStringLiteral("_"), dir) &&
      !translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        dir)) {
    // The application is already its parent and would otherwise keep the unused object until it
    // ends.
    delete translator;
    return false;
  }
  // Installed last, so asked first.
  return app.installTranslator(translator) && app.installTranslator(new PageTexts(&app));
}

}  // namespace rad::translations
