/*
 * Turns --field and --settings into a ProtocolRequest and later joins that request with the lab's
 * settings file into a LabPart. The option callbacks only record what was given; the settings file
 * is first touched in labPart, which loads it, lays the given fields over it, checks for gaps and
 * takes the protocol number last.
 */
#include "programs/radreport/protocol_options.h"

#include <algorithm>

#include "command_line/option_table.h"
#include "files/printable_name.h"

namespace rad::programs::radreport {

namespace {

// "lab (лаборатория), lab_address (адрес_лаборатории), …", for the refusal; the help
// breaks it into lines of about `width` letters.
std::string fieldNames(std::size_t width = std::string::npos) {
  std::string out;
  std::size_t line = 0;
  for (const viewer::reports::ProtocolFieldInfo& entry : viewer::reports::protocolFieldTable()) {
    const std::string name = std::string(entry.key) + " (" + entry.russian + ")";
    // Letters, not bytes: a continuation byte starts none.
    const auto letters = static_cast<std::size_t>(
        std::count_if(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // The first name gets no separator, even if it is longer than the width alone.
    if (!out.empty()) {
      // With width 62 and 50 letters on the line, a name of 10 letters still fits (50 + 10 + 2 =
      // 62), while one of 11 starts a new line. The default width npos is never exceeded, so the
      // refusal stays on one line.
      out += line + letters + 2 > width ? ",\n" : ", ";
      line = out.back() == '\n' ? 0 : line + 2;
    }
    out += name;
    line += letters;
  }
  return out;
}

}  // namespace

bool ProtocolRequest::anyField() const {
  // Looks at --field alone; --settings has its own flag, settingsGiven, and the two are checked
  // separately.
  return std::find(fieldsGiven.begin(), fieldsGiven.end(), true) != fieldsGiven.end();
}

void addProtocolOptions(command_line::OptionTable& t, ProtocolRequest& r) {
  using command_line::Refusal;
  t.value(
      "--field", "ИМЯ=ЗНАЧЕНИЕ", "поле протокола вместо поля из файла настроек; ИМЯ — одно из:\n" + fieldNames(62),
      [&r](const std::string& f) {
        // Splits at the first '=', so the value may contain more of them: "lab=A=B" sets lab to
        // "A=B".
        const auto eq = f.find('=');
        const std::optional<std::size_t> which =
            eq == std::string::npos ? std::nullopt
                                    : viewer::reports::protocolFieldByName(std::string_view(f).substr(0, eq));
        if (!which)
          return Refusal("неверное поле " + files::printableName(f) + " (нужно ИМЯ=ЗНАЧЕНИЕ, ИМЯ одно из " +
                         fieldNames() + ")");
        if (r.fieldsGiven[*which]) return Refusal("поле " + files::printableName(f.substr(0, eq)) + " указано дважды");
        r.fields[*which] = viewer::reports::protocolFieldValue(std::string_view(f).substr(eq + 1));
        // The flag, not the text, marks a field as given, so an empty value still replaces the one
        // from the settings file.
        r.fieldsGiven[*which] = true;
        return Refusal();
      },
      true);
  t.value("--settings", "ФАЙЛ",
          "файл настроек лаборатории для --protocol: её сведения, поверка\nприборов, счётчик номеров протоколов "
          "(по умолчанию файл\nradplot: ~/.config/radplot/radplot.ini)",
          [&r](const std::string& v) {
            // An empty settingsFile already stands for the viewer's own file, so an empty name
            // must not pass as a choice.
            if (v.empty()) return Refusal("после --settings нужно имя файла");
            r.settingsFile = v;
            r.settingsGiven = true;
            return Refusal();
          });
}

std::optional<LabPart> labPart(const ProtocolRequest& r, uint16_t instrument, const ProtocolStore& store,
                               std::ostream& err) {
  if (!store.load || !store.takeNumber) return std::nullopt;
  LabPart lab{store.load(r.settingsFile), {}};
  // A reference into lab, so the fields replaced below are the ones checked and returned.
  viewer::reports::ProtocolFields& fields = lab.settings.fields;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (r.fieldsGiven[i]) fields[i] = r.fields[i];
  const std::optional<viewer::reports::VerificationRecord> verification = lab.settings.verification.find(instrument);
  // This check must stay ahead of takeNumber: a number is taken for good, and a protocol refused
  // for missing facts should not use one up.
  if (lab.settings.lab.missing == viewer::reports::MissingFields::Refuse) {
    const std::vector<std::string> missing =
        viewer::reports::missingProtocolFacts(fields, lab.settings.lab, verification, instrument);
    if (!missing.empty()) {
      err << "Протокол не записан: не заполнены обязательные сведения: ";
      for (std::size_t i = 0; i < missing.size(); ++i) err << (i ? ", " : "") << missing[i];
      err << " (--field ИМЯ=ЗНАЧЕНИЕ или файл настроек лаборатории)\n";
      return std::nullopt;
    }
  }
  std::string why;
  lab.number = store.takeNumber(r.settingsFile, why);
  if (lab.number.empty()) {
    err << "Номер протокола не выдан: " << why << '\n';
    return std::nullopt;
  }
  return lab;
}

}  // namespace rad::programs::radreport
