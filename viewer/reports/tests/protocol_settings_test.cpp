// radplot.ini: the protocol's fields and verdict figures survive a fresh read of the
// file, a save keeps the file's other lines, and a file that is damaged, huge, or no
// regular file gives the defaults.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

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
  static viewer::reports::ProtocolSettings sample() {
    viewer::reports::ProtocolSettings s;
    s.fields = {"ООО «Радон», \"лаборатория\"", "Томск; пр. Ленина, 36 = угол", "Подвал \\ к. 4", "@Петров П. П.",
                "#не комментарий"};
    s.stats.levels = {{viewer::reports::LevelKind::Activity, 300, viewer::reports::LevelPurpose::ControlLevel},
                      {viewer::reports::LevelKind::Eroa, 150.5}};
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
  ASSERT_TRUE(viewer::reports::saveProtocolSettings(path(), sample()).ok);
  EXPECT_EQ(viewer::reports::loadProtocolSettings(path()), sample());
  // The file is the settings library's INI: readable as text, one entry a line.
  const QByteArray ini = bytesOf(path());
  EXPECT_TRUE(ini.contains("[protocol]")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("levels=КУ:ОА:300, норматив:ЭРОА:150.5")) << ini.toStdString();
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
           Case{"a list and typed values",
                "[protocol]\norganization=a, b\nobject=@Variant(\\0\\0\\0\\x7f)\n[verdict]\neroa_factor=@Invalid()\n"},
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

  // A field is one line of at most 200 letters, whatever the file holds.
  put(path(), "[protocol]\norganization=\"a\\nb\\tc\\x1b[2J\"\nnote=" + QByteArray(5000, 'z') + "\n");
  const viewer::reports::ProtocolSettings read = viewer::reports::loadProtocolSettings(path());
  EXPECT_EQ(read.fields[0].find_first_of("\n\t\x1b"), std::string::npos) << read.fields[0];
  EXPECT_EQ(read.fields[0].substr(0, 1), "a");
  EXPECT_EQ(read.fields[4], std::string(viewer::reports::kProtocolFieldMax, 'z'));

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
      "operator=Иванов\n",
      "[other]\nkey=kept\n",
      "typed=@Variant(\\0\\0\\0\\x7f)\n",
      "list=a, b, \"c; d\"  ; a note\n",
  };
  put(path(), kept[0] + "[protocol]\n" + kept[1] + kept[2] + "operator=Петров\n\n" + kept[3] + kept[4] + kept[5] +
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
    const char* keys[] = {"organization", "object", "room", "operator", "note"};
    for (std::size_t i = 0; i < viewer::reports::kProtocolFieldCount; ++i)
      old.setValue(QString("protocol/") + keys[i], QString::fromStdString(s.fields[i]));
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
  EXPECT_EQ(now.value("protocol/organization").toString().toStdString(), s.fields[0]);
  EXPECT_EQ(now.value("protocol/object").toString().toStdString(), s.fields[1]);
  EXPECT_EQ(now.value("protocol/room").toString().toStdString(), s.fields[2]);
  EXPECT_EQ(now.value("protocol/operator").toString().toStdString(), s.fields[3]);
  EXPECT_EQ(now.value("protocol/note").toString().toStdString(), s.fields[4]);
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

}  // namespace
}  // namespace rad
