// radplot.ini: the protocol's fields and verdict figures survive a fresh read of the
// file, a save keeps the file's other lines, and a file that is damaged, huge, or no
// regular file gives the defaults.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <set>
#include <thread>

#include "viewer/reports/ui/protocol_fields_dialog.h"
#include "viewer/reports/ui/protocol_settings_file.h"

namespace rad {
namespace {

class ProtocolSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const char* name = "radplot/radplot.ini") const { return dir_.filePath(QString::fromUtf8(name)); }
  static void put(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  static QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  // The lab's facts as a file keeps them; the protocol's own fields are not among them.
  static viewer::reports::ProtocolSettings sample() {
    using namespace viewer::reports;
    ProtocolSettings s;
    s.fields[kLabName] = "ООО «Радон», \"лаборатория\"";
    s.fields[kLabAddress] = "Томск; пр. Ленина, 36 = угол";
    s.fields[kAccreditation] = "Подвал \\ к. 4";
    s.fields[kCompiler] = "@Петров П. П.";
    s.fields[kChecker] = "#не комментарий";
    s.lab.approval = true;
    s.lab.missing = MissingFields::Mark;
    s.lab.numberPrefix = "РЛ";
    s.verification.set(400, {"С-ВЯ/12, 03-2026", {2027, 3, 11}});
    s.verification.set(65535, {"№ 7", {2030, 12, 31}});
    s.stats.levels = {{LevelKind::Activity, 300, LevelPurpose::ControlLevel}, {LevelKind::Eroa, 150.5}};
    s.stats.eroaFactor = 0.4;
    s.stats.instrumentUncertainty = 0.2;
    s.stats.instrumentKind = viewer::reports::InstrumentErrorKind::PermissibleLimit;
    s.stats.instrumentSource = "свидетельство о поверке № 7, до 01.02.2027";
    s.stats.eroaFactorUncertainty = 0.065;
    s.stats.eroaFactorSource = "методика; раздел 5";
    s.stats.annual = viewer::reports::AnnualCoefficients{0.8, 0.3, "МУ лаборатории, табл. 2"};
    return s;
  }
  QTemporaryDir dir_;
};

TEST_F(ProtocolSettingsTest, WhatIsSavedIsReadBackByAFreshRead) {
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()),
            viewer::reports::ProtocolSettings{});  // no file: the defaults
  // A protocol's own facts are asked for each protocol: no file keeps them.
  viewer::reports::ProtocolSettings typed = sample();
  typed.fields[viewer::reports::kCustomer] = "ООО «Жилстрой»";
  typed.fields[viewer::reports::kRoom] = "подвал";
  ASSERT_TRUE(viewer::reports::saveProtocolSettings(path(), typed).ok);
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), sample());
  // The file is the settings library's INI: readable as text, one entry a line.
  const QByteArray ini = bytesOf(path());
  EXPECT_TRUE(ini.contains("[laboratory]\nlab=\"ООО «Радон», \\\"лаборатория\\\"\"\n")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("approval=true\nmissing_fields=mark\nnumber_prefix=РЛ\n")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("[verification]\n400=\"С-ВЯ/12, 03-2026\", 2027-03-11\n65535=№ 7, 2030-12-31\n"))
      << ini.toStdString();
  EXPECT_FALSE(ini.contains("Жилстрой")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("levels=КУ:ОА:300, норматив:ЭРОА:150.5")) << ini.toStdString();
  // A record taken away is gone after the next read, too.
  viewer::reports::ProtocolSettings fewer = sample();
  fewer.verification.erase(400);
  ASSERT_TRUE(viewer::reports::saveProtocolSettings(path(), fewer).ok);
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), fewer);
  // Without the optional figures nothing of them comes back.
  viewer::reports::ProtocolSettings bare = sample();
  bare.stats.eroaFactorUncertainty.reset();
  bare.stats.annual.reset();
  ASSERT_TRUE(viewer::reports::saveProtocolSettings(path(), bare).ok);
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), bare);
  ASSERT_TRUE(viewer::reports::saveProtocolSettings(path(), sample()).ok);

  // Entries of others are kept; a link is followed and stays a link.
  put(path("real.ini"), "[other]\nkey=kept\n");
  ASSERT_EQ(::symlink("real.ini", path("link.ini").toLocal8Bit().constData()), 0);
  ASSERT_TRUE(viewer::reports::saveProtocolSettings(path("link.ini"), sample()).ok);
  EXPECT_TRUE(QFileInfo(path("link.ini")).isSymLink());
  EXPECT_TRUE(bytesOf(path("real.ini")).contains("key=kept"));
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path("link.ini")), sample());
}

TEST_F(ProtocolSettingsTest, BadFilesAndBadValuesGiveTheDefaults) {
  const viewer::reports::ProtocolSettings defaults;
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const QByteArray huge =
      "[protocol]\norganization=" + QByteArray(int(viewer::reports::kViewerSettingsLimit), 'x') + "\n";
  for (const Case& c : {
           Case{"larger than the limit", huge},
           Case{"binary bytes", QByteArray("\x00\xff\xfe[protocol\x01\n=\n", 14)},
           Case{"typed values",
                "[protocol]\nobject=@Variant(\\0\\0\\0\\x7f)\n[verdict]\neroa_factor=@Invalid()\n"
                "[laboratory]\napproval=@Variant(\\0\\0\\0\\x1\\x1)\n"},
           Case{"choices that are none", "[laboratory]\napproval=yes\nmissing_fields=ask\nnext_number=5\n"},
           Case{"verification records that are none",
                "[verification]\n400=С-1\n401=С-1, 2027-02-30\n402=, 2027-01-01\n403=С-1, 11.03.2027\n"
                "404=С-1, 2027-01-01, 2028-01-01\n65536=С-1, 2027-01-01\n+405=С-1, 2027-01-01\nx=С-1, 2027-01-01\n"
                "406=\"С-1 2027-01-01\"\n"},
           Case{"values out of range",
                "[verdict]\neroa_factor=0\ninstrument_uncertainty_percent=100.5\nlevels=ЭРОА:0\n"},
           Case{"an instrument taken as exact", "[verdict]\ninstrument_uncertainty_percent=0\n"},
           Case{"figures of no kind",
                "[verdict]\ninstrument_uncertainty_kind=typical\neroa_factor_uncertainty=0\nseasonal_coefficient=0\n"
                "variation_coefficient_percent=10\nannual_source=МУ\n"},
           Case{"coefficients without their source",
                "[verdict]\nseasonal_coefficient=0.8\nvariation_coefficient_percent=10\nannual_source=\n"},
           Case{"values that are no numbers",
                "[verdict]\neroa_factor=0,5\ninstrument_uncertainty_percent=1e1\nlevels=ЭРОА:100, радон:5\n"},
       }) {
    put(path(), c.bytes);
    EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), defaults) << c.what;
  }
  // One level alone is no list, yet a level.
  put(path(), "[verdict]\nlevels=ОА:300\n");
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()).stats.levels,
            (std::vector<viewer::reports::ReferenceLevel>{{viewer::reports::LevelKind::Activity, 300}}));
  // Too many levels are none at all, as on radreport's command line.
  QByteArray levels = "[verdict]\nlevels=";
  for (std::size_t i = 0; i <= viewer::reports::kMaxReferenceLevels; ++i)
    levels += "ОА:" + QByteArray::number(int(i) + 1) + ",";
  levels.chop(1);
  put(path(), levels + "\n");
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), defaults);

  // A field is one line of at most 200 letters, whatever the file holds; the lab's name
  // is still read where it stood before the lab had a group of its own.
  put(path(), "[protocol]\norganization=\"a\\nb\\tc\\x1b[2J\"\n[laboratory]\nchecker=" + QByteArray(5000, 'z') + "\n");
  const viewer::reports::ProtocolSettings read = viewer::reports::loadProtocolSettings(path());
  const std::string& lab = read.fields[viewer::reports::kLabName];
  EXPECT_EQ(lab.find_first_of("\n\t\x1b"), std::string::npos) << lab;
  EXPECT_EQ(lab.substr(0, 1), "a");
  EXPECT_EQ(read.fields[viewer::reports::kChecker], std::string(viewer::reports::kProtocolFieldMax, 'z'));
  // A comma typed without quotes makes a list, which a person meant as one text; a
  // record quoted whole is the record.
  put(path(),
      "[protocol]\norganization=ООО «Радон», лаб. 2\n[laboratory]\nlab_address=634050, г. Томск\n"
      "[verification]\n400=\"С-1, 2027-01-01\"\n401=\"С-ВЯ/12, 03-2026, 2027-03-11\"\n");
  const viewer::reports::ProtocolSettings commas = viewer::reports::loadProtocolSettings(path());
  EXPECT_EQ(commas.fields[viewer::reports::kLabName], "ООО «Радон», лаб. 2");
  EXPECT_EQ(commas.fields[viewer::reports::kLabAddress], "634050, г. Томск");
  viewer::reports::VerificationTable quoted;
  quoted.set(400, {"С-1", {2027, 1, 1}});
  quoted.set(401, {"С-ВЯ/12, 03-2026", {2027, 3, 11}});
  EXPECT_EQ(commas.verification, quoted);
  // Of a record given twice the last counts, also an empty one.
  put(path(), "[verification]\n400=С-1, 2027-01-01\n400=С-2, 2028-01-01\n401=С-3, 2027-01-01\n401=\n");
  viewer::reports::VerificationTable twice;
  twice.set(400, {"С-2", {2028, 1, 1}});
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()).verification, twice);

  // No regular file: a folder, a FIFO nobody writes (never waited on), a dangling link.
  ASSERT_TRUE(QDir().mkpath(path("folder.ini")));
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path("folder.ini")), defaults);
  ASSERT_EQ(::mkfifo(path("fifo.ini").toLocal8Bit().constData(), 0600), 0);
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path("fifo.ini")), defaults);
  ASSERT_EQ(::symlink("nowhere.ini", path("dangling.ini").toLocal8Bit().constData()), 0);
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path("dangling.ini")), defaults);
  // A dangling link is where a save creates the file, as every save does.
  EXPECT_TRUE(viewer::reports::saveProtocolSettings(path("dangling.ini"), sample()).ok);
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path("nowhere.ini")), sample());
}

TEST_F(ProtocolSettingsTest, AFileThatCannotBeReadIsNeverReplaced) {
  const QByteArray huge = "; someone's file\n" + QByteArray(int(viewer::reports::kViewerSettingsLimit) + 1, ';');
  put(path(), huge);
  const files::Outcome saved = viewer::reports::saveProtocolSettings(path(), sample());
  EXPECT_FALSE(saved.ok);
  EXPECT_FALSE(saved.reason.empty());
  EXPECT_EQ(bytesOf(path()), huge);
  ASSERT_EQ(::mkfifo(path("fifo.ini").toLocal8Bit().constData(), 0600), 0);
  EXPECT_FALSE(viewer::reports::saveProtocolSettings(path("fifo.ini"), sample()).ok);
}

// A save sets its entries and keeps every other line: comments, the entries of
// others, values it cannot read, a key given twice (the last one counts and is the one
// replaced). It writes beside the file only, so a TMPDIR that cannot be used changes
// nothing; a line that does not parse keeps the file from being replaced at all.
TEST_F(ProtocolSettingsTest, ASaveKeepsEveryOtherLineAndNeedsNoTemporaryFolder) {
  const QByteArray kept[] = {
      "; radplot, lab 3\r\n",
      "# who signs\n",
      "compiler=Иванов\n",
      "[other]\nkey=kept\n",
      "typed=@Variant(\\0\\0\\0\\x7f)\n",
      "list=a, b, \"c; d\"  ; a note\n",
  };
  put(path(), kept[0] + "[laboratory]\n" + kept[1] + kept[2] + "compiler=Петров\n\n" + kept[3] + kept[4] + kept[5] +
                  "[verdict]\neroa_factor=@Invalid()\n");
  EXPECT_TRUE(viewer::reports::saveProtocolSettings(path(), sample()).ok);
  const QByteArray now = bytesOf(path());
  for (const QByteArray& line : kept)
    EXPECT_TRUE(now.contains(line)) << line.toStdString() << "\n" << now.toStdString();
  EXPECT_FALSE(now.contains("Петров\n")) << now.toStdString();
  EXPECT_FALSE(now.contains("@Invalid()")) << now.toStdString();
  EXPECT_EQ(now.count("[verdict]"), 1) << now.toStdString();
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), sample());

  // No temporary folder: a TMPDIR under a plain file, where nothing can be made.
  put(path("not-a-folder"), "");
  const QByteArray savedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", path("not-a-folder/tmp").toUtf8());
  viewer::reports::ProtocolSettings changed = sample();
  changed.fields[0] = "ООО «Другая»";
  changed.stats.eroaFactor = 0.45;
  const files::Outcome saved = viewer::reports::saveProtocolSettings(path(), changed);
  qputenv("TMPDIR", savedTmp);
  EXPECT_TRUE(saved.ok) << saved.reason;
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), changed);
  EXPECT_TRUE(bytesOf(path()).contains(kept[0])) << bytesOf(path()).toStdString();

  const QByteArray damaged = "[protocol]\norganization=Лаборатория\nзаметка без знака равенства\n";
  put(path(), damaged);
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), viewer::reports::ProtocolSettings{});
  const files::Outcome refused = viewer::reports::saveProtocolSettings(path(), sample());
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.reason.find("строка 3"), std::string::npos) << refused.reason;
  EXPECT_EQ(bytesOf(path()), damaged);
}

// The file stays the settings library's: what it wrote (an older radplot's file) is read
// as it meant it, and what is saved now it reads back the same.
TEST_F(ProtocolSettingsTest, TheSettingsLibraryAndTheViewerReadEachOthersFiles) {
  const viewer::reports::ProtocolSettings s = sample();
  {
    QSettings old(path(), QSettings::IniFormat);
    for (std::size_t i = 0; i < viewer::reports::kProtocolFieldCount; ++i)
      if (viewer::reports::protocolFieldTable()[i].scope == viewer::reports::FieldScope::Laboratory)
        old.setValue(QString("laboratory/") + viewer::reports::protocolFieldTable()[i].key,
                     QString::fromStdString(s.fields[i]));
    old.setValue("laboratory/approval", "true");
    old.setValue("laboratory/missing_fields", "mark");
    old.setValue("laboratory/number_prefix", QString::fromUtf8("РЛ"));
    old.setValue("verification/400", QStringList{QString::fromUtf8("С-ВЯ/12, 03-2026"), "2027-03-11"});
    old.setValue("verification/65535", QStringList{QString::fromUtf8("№ 7"), "2030-12-31"});
    old.setValue("verdict/levels", QStringList{QString::fromUtf8("КУ:ОА:300"), QString::fromUtf8("ЭРОА:150.5")});
    old.setValue("verdict/eroa_factor", "0.4");
    old.setValue("verdict/instrument_uncertainty_percent", "20");
    old.setValue("verdict/instrument_uncertainty_kind", "limit");
    old.setValue("verdict/instrument_uncertainty_source", QString::fromStdString(s.stats.instrumentSource));
    old.setValue("verdict/eroa_factor_uncertainty", "0.065");
    old.setValue("verdict/eroa_factor_source", QString::fromStdString(s.stats.eroaFactorSource));
    old.setValue("verdict/seasonal_coefficient", "0.8");
    old.setValue("verdict/variation_coefficient_percent", "30");
    old.setValue("verdict/annual_source", QString::fromStdString(s.stats.annual->source));
    old.setValue("other/number", 5);
  }
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), s) << bytesOf(path()).toStdString();

  put(path(), "[other]\nkey=kept\n");
  ASSERT_TRUE(viewer::reports::saveProtocolSettings(path(), s).ok);
  const QSettings now(path(), QSettings::IniFormat);
  EXPECT_EQ(now.status(), QSettings::NoError);
  for (std::size_t i = 0; i < viewer::reports::kProtocolFieldCount; ++i)
    if (viewer::reports::protocolFieldTable()[i].scope == viewer::reports::FieldScope::Laboratory)
      EXPECT_EQ(
          now.value(QString("laboratory/") + viewer::reports::protocolFieldTable()[i].key).toString().toStdString(),
          s.fields[i]);
  EXPECT_EQ(now.value("laboratory/approval").toString(), "true");
  EXPECT_EQ(now.value("verification/400").toStringList(),
            (QStringList{QString::fromUtf8("С-ВЯ/12, 03-2026"), "2027-03-11"}));
  EXPECT_EQ(now.value("verdict/levels").toStringList(),
            (QStringList{QString::fromUtf8("КУ:ОА:300"), QString::fromUtf8("норматив:ЭРОА:150.5")}));
  EXPECT_EQ(now.value("verdict/eroa_factor").toString(), "0.4");
  EXPECT_EQ(now.value("verdict/instrument_uncertainty_source").toString().toStdString(), s.stats.instrumentSource);
  EXPECT_EQ(now.value("verdict/eroa_factor_source").toString().toStdString(), s.stats.eroaFactorSource);
  EXPECT_EQ(now.value("verdict/annual_source").toString().toStdString(), s.stats.annual->source);
  EXPECT_EQ(now.value("verdict/instrument_uncertainty_percent").toString(), "20");
  EXPECT_EQ(now.value("other/key").toString(), "kept");
}

// The dialog: starts from the file, refuses figures outside radreport's limits with a
// word in the dialog, and a new dialog on the same file starts where the last one ended.
TEST_F(ProtocolSettingsTest, DialogRemembersInTheFileAndRefusesBadFigures) {
  {
    viewer::reports::ProtocolFieldsDialog first(path());
    first.prepare();
    EXPECT_EQ(first.levelsEdit()->text(), QString::fromUtf8("норматив:ЭРОА:100; норматив:ЭРОА:200"));
    EXPECT_EQ(first.factorEdit()->text(), "0.5");
    EXPECT_EQ(first.instrumentEdit()->text(), "15");
    EXPECT_EQ(first.instrumentKindBox()->currentIndex(), 0);
    EXPECT_TRUE(first.factorUncertaintyEdit()->text().isEmpty());
    EXPECT_TRUE(first.seasonalEdit()->text().isEmpty());
    first.edit(0)->setText(QString::fromUtf8("ООО «Радон»"));
    struct Bad {
      QLineEdit* edit;
      const char* text;
    };
    for (const Bad& b :
         {Bad{first.levelsEdit(), ""}, Bad{first.levelsEdit(), "ЭРОА:-5"}, Bad{first.levelsEdit(), "ЭРОА 100"},
          Bad{first.factorEdit(), "0"}, Bad{first.factorEdit(), "1.01"}, Bad{first.factorEdit(), "полтора"},
          Bad{first.instrumentEdit(), "-1"}, Bad{first.instrumentEdit(), "101"}, Bad{first.instrumentEdit(), "0"},
          Bad{first.factorUncertaintyEdit(), "0"}, Bad{first.factorUncertaintyEdit(), "много"},
          Bad{first.seasonalEdit(), "0.8"},  // without the variation and the source
          Bad{first.variationEdit(), "30"}, Bad{first.annualSourceEdit(), "МУ"}}) {
      const QString kept = b.edit->text();
      b.edit->setText(QString::fromUtf8(b.text));
      first.okButton()->click();
      EXPECT_NE(first.result(), QDialog::Accepted) << b.text;
      EXPECT_FALSE(first.problemLabel()->isHidden()) << b.text;
      EXPECT_FALSE(QFile::exists(path())) << b.text;
      b.edit->setText(kept);
    }
    first.levelsEdit()->setText(QString::fromUtf8("ОА:300;ЭРОА:150,5"));  // a decimal comma counts
    first.factorEdit()->setText("0,4");
    first.instrumentEdit()->setText("20");
    first.facts().markMissingCheck()->setChecked(true);  // the other fields may stay empty
    first.instrumentKindBox()->setCurrentIndex(1);
    first.instrumentSourceEdit()->setText(QString::fromUtf8("свидетельство № 7"));
    first.factorUncertaintyEdit()->setText("0,1");
    first.seasonalEdit()->setText("0,8");
    first.variationEdit()->setText("30");
    first.annualSourceEdit()->setText(QString::fromUtf8("МУ лаборатории"));
    first.okButton()->click();
    ASSERT_EQ(first.result(), QDialog::Accepted);
    EXPECT_TRUE(first.lastSave().ok) << first.lastSave().reason;
    EXPECT_EQ(first.settings().stats.levels,
              (std::vector<viewer::reports::ReferenceLevel>{{viewer::reports::LevelKind::Activity, 300},
                                                            {viewer::reports::LevelKind::Eroa, 150.5}}));
    const viewer::reports::StatsSettings& st = first.settings().stats;
    EXPECT_EQ(st.instrumentKind, viewer::reports::InstrumentErrorKind::PermissibleLimit);
    EXPECT_EQ(st.instrumentSource, "свидетельство № 7");
    EXPECT_EQ(st.eroaFactorUncertainty, 0.1);
    EXPECT_EQ(st.annual, (viewer::reports::AnnualCoefficients{0.8, 0.3, "МУ лаборатории"}));
  }
  viewer::reports::ProtocolFieldsDialog second(path());
  second.prepare();
  EXPECT_EQ(second.edit(0)->text(), QString::fromUtf8("ООО «Радон»"));
  EXPECT_EQ(second.levelsEdit()->text(), QString::fromUtf8("норматив:ОА:300; норматив:ЭРОА:150.5"));
  EXPECT_EQ(second.factorEdit()->text(), "0.4");
  EXPECT_EQ(second.instrumentEdit()->text(), "20");
  EXPECT_EQ(second.instrumentKindBox()->currentIndex(), 1);
  EXPECT_EQ(second.instrumentSourceEdit()->text(), QString::fromUtf8("свидетельство № 7"));
  EXPECT_EQ(second.factorUncertaintyEdit()->text(), "0.1");
  EXPECT_EQ(second.seasonalEdit()->text(), "0.8");
  EXPECT_EQ(second.variationEdit()->text(), "30");
  EXPECT_EQ(second.annualSourceEdit()->text(), QString::fromUtf8("МУ лаборатории"));
  EXPECT_DOUBLE_EQ(second.settings().stats.instrumentUncertainty, 0.2);
  // «По умолчанию» gives back the figures radreport uses without options, and takes
  // away the refusal of the figures it replaced.
  second.factorEdit()->setText("2");
  second.okButton()->click();
  ASSERT_FALSE(second.problemLabel()->isHidden());
  second.defaultsButton()->click();
  EXPECT_TRUE(second.problemLabel()->isHidden());
  EXPECT_TRUE(second.problemLabel()->text().isEmpty());
  EXPECT_EQ(second.levelsEdit()->text(), QString::fromUtf8("норматив:ЭРОА:100; норматив:ЭРОА:200"));
  EXPECT_TRUE(second.seasonalEdit()->text().isEmpty());
  EXPECT_EQ(second.instrumentKindBox()->currentIndex(), 0);
  EXPECT_EQ(second.factorEdit()->text(), "0.5");
  EXPECT_EQ(second.instrumentEdit()->text(), "15");
}

// The dialog names every required fact left empty and stays open, on the page of the
// first one; the lab's facts and the instrument's verification are remembered in the
// file, the protocol's own facts only while the dialog lives (one run).
TEST_F(ProtocolSettingsTest, DialogNamesTheEmptyFactsAndRemembersOnlyTheLabs) {
  using namespace viewer::reports;
  {
    ProtocolFieldsDialog d(path());
    d.setInstrument(400);
    d.prepare();
    d.okButton()->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    const QString said = d.problemLabel()->text();
    for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
      EXPECT_EQ(said.contains(QString::fromUtf8(protocolFieldCaptions()[i])), fieldRequired(i, LabOptions{}))
          << protocolFieldCaptions()[i] << ": " << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("Свидетельство о поверке прибора 400"))) << said.toStdString();
    EXPECT_EQ(d.tabs()->currentWidget(), d.facts().labPage());  // the lab's name comes first
    EXPECT_FALSE(QFile::exists(path()));
    // The approver is asked for where the lab uses «Утверждаю», and only there.
    EXPECT_FALSE(d.edit(kApprover)->isEnabled());
    d.facts().approvalCheck()->setChecked(true);
    EXPECT_TRUE(d.edit(kApprover)->isEnabled());
    d.okButton()->click();
    EXPECT_TRUE(d.problemLabel()->text().contains(QString::fromUtf8("Утверждает: фамилия, инициалы")));

    for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
      d.edit(i)->setText(QString::fromUtf8(protocolFieldTable()[i].caption) + QString::number(i));
    d.edit(kSeason)->setText("  ");  // blanks are no season
    d.facts().certificateEdit()->setText(QString::fromUtf8("С-ВЯ/12"));
    d.facts().validUntilEdit()->setText("11.03.2027");
    d.facts().prefixEdit()->setText(QString::fromUtf8("РЛ"));
    d.okButton()->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.problemLabel()->text(), QString::fromUtf8("Не заполнено: Сезон. Заполните или отметьте «не указано» на "
                                                          "вкладке «Лаборатория»."));
    EXPECT_EQ(d.tabs()->currentWidget(), d.facts().protocolPage());
    d.edit(kSeason)->setText(QString::fromUtf8("зима"));
    for (const char* bad : {"31.02.2027", "2027-03-11", "11.3.2027"}) {
      d.facts().validUntilEdit()->setText(bad);
      d.okButton()->click();
      EXPECT_NE(d.result(), QDialog::Accepted) << bad;
      EXPECT_TRUE(d.problemLabel()->text().contains(QString::fromUtf8("ДД.ММ.ГГГГ"))) << bad;
    }
    d.facts().validUntilEdit()->setText("11.03.2027");
    d.okButton()->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << d.problemLabel()->text().toStdString();
    ASSERT_TRUE(d.lastSave().ok) << d.lastSave().reason;
    // The next protocol of this run starts from all of it.
    d.prepare();
    EXPECT_EQ(d.edit(kCustomer)->text(), QString::fromUtf8("Заказчик10"));
    EXPECT_EQ(d.settings().verification.find(400), (VerificationRecord{"С-ВЯ/12", {2027, 3, 11}}));
  }
  const QByteArray ini = bytesOf(path());
  EXPECT_TRUE(ini.contains("[verification]\n400=С-ВЯ/12, 2027-03-11\n")) << ini.toStdString();
  EXPECT_FALSE(ini.contains("Заказчик")) << ini.toStdString();
  // The next run: the lab's facts and the record are there, the protocol's are asked again.
  ProtocolFieldsDialog next(path());
  next.setInstrument(400);
  next.prepare();
  EXPECT_EQ(next.edit(kLabName)->text(), QString::fromUtf8("Лаборатория0"));
  EXPECT_EQ(next.edit(kChecker)->text(), QString::fromUtf8("Проверил: фамилия, инициалы7"));
  EXPECT_EQ(next.facts().prefixEdit()->text(), QString::fromUtf8("РЛ"));
  EXPECT_EQ(next.facts().certificateEdit()->text(), QString::fromUtf8("С-ВЯ/12"));
  EXPECT_EQ(next.facts().validUntilEdit()->text(), "11.03.2027");
  EXPECT_TRUE(next.edit(kCustomer)->text().isEmpty());
  // Another instrument has its own record; the first one's stays.
  next.setInstrument(401);
  next.prepare();
  EXPECT_TRUE(next.facts().certificateEdit()->text().isEmpty());
  next.facts().certificateEdit()->setText("77");
  next.facts().validUntilEdit()->setText("01.01.2030");
  next.facts().markMissingCheck()->setChecked(true);
  next.okButton()->click();
  ASSERT_EQ(next.result(), QDialog::Accepted) << next.problemLabel()->text().toStdString();
  const ProtocolSettings read = loadProtocolSettings(path());
  EXPECT_EQ(read.verification.find(400), (VerificationRecord{"С-ВЯ/12", {2027, 3, 11}}));
  EXPECT_EQ(read.verification.find(401), (VerificationRecord{"77", {2030, 1, 1}}));
  EXPECT_EQ(read.lab.missing, MissingFields::Mark);
}

// Protocol numbers: the counter of the file, from 1, with the lab's prefix; each taking
// leaves the next one in the file, and programs taking at once (or saving the lab's
// settings meanwhile) never get one twice. A
// counter that cannot be read, or a file that cannot be written, gives no number.
TEST_F(ProtocolSettingsTest, ProtocolNumbersAreTakenOnceEach) {
  using viewer::reports::takeProtocolNumber;
  EXPECT_EQ(takeProtocolNumber(path()).number, "1");  // no file yet: it is made
  EXPECT_EQ(takeProtocolNumber(path()).number, "2");
  put(path(), "; lab 3\n[laboratory]\nnumber_prefix=РЛ\nnext_number=41\n[other]\nkey=kept\n");
  EXPECT_EQ(takeProtocolNumber(path()).number, "РЛ-41");
  EXPECT_EQ(bytesOf(path()), "; lab 3\n[laboratory]\nnumber_prefix=РЛ\nnext_number=42\n[other]\nkey=kept\n");
  // A save of the dialog's settings leaves the counter alone.
  viewer::reports::ProtocolSettings s = viewer::reports::loadProtocolSettings(path());
  ASSERT_TRUE(viewer::reports::saveProtocolSettings(path(), s).ok);
  EXPECT_EQ(takeProtocolNumber(path()).number, "РЛ-42");

  for (const char* bad :
       {"next_number=0\n", "next_number=x\n", "next_number=-3\n", "next_number=1, 2\n", "next_number=\n"}) {
    const QByteArray bytes = QByteArray("[laboratory]\n") + bad;
    put(path(), bytes);
    const viewer::reports::TakenNumber t = takeProtocolNumber(path());
    EXPECT_TRUE(t.number.empty()) << bad;
    EXPECT_FALSE(t.why.empty()) << bad;
    EXPECT_EQ(bytesOf(path()), bytes) << bad;
  }
  put(path(), "[laboratory]\nзаметка без знака равенства\n");
  EXPECT_TRUE(takeProtocolNumber(path()).number.empty());
  ASSERT_TRUE(QDir().mkpath(path("folder.ini")));
  EXPECT_TRUE(takeProtocolNumber(path("folder.ini")).number.empty());

  put(path(), "[laboratory]\nnumber_prefix=РЛ\nnext_number=1\n");  // the prefix sample() saves
  constexpr int kThreads = 6, kEach = 15;
  std::vector<std::vector<std::string>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) taken[static_cast<std::size_t>(t)].push_back(takeProtocolNumber(path()).number);
    });
  // Meanwhile the dialog's settings are saved again and again: never over a counter taken.
  threads.emplace_back([&] {
    for (int i = 0; i < 3 * kEach; ++i) EXPECT_TRUE(viewer::reports::saveProtocolSettings(path(), sample()).ok);
  });
  for (std::thread& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& numbers : taken) all.insert(numbers.begin(), numbers.end());
  EXPECT_EQ(all.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(all.count(""), 0u);
  EXPECT_EQ(takeProtocolNumber(path()).number, "РЛ-" + std::to_string(kThreads * kEach + 1));
}

}  // namespace
}  // namespace rad
