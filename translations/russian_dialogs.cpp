#include "translations/russian_dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>
#include <algorithm>

namespace rad::translations {

int captionWidth(const QString& caption) {
  // The face Qt measures a title in, bold as title bars mostly show it.
  QFont f = QApplication::font("QMdiSubWindowTitleBar");
  f.setBold(true);
  return QFontMetrics(f).horizontalAdvance(caption) + kTitleBarRoom;
}

QMessageBox::StandardButton runMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, caption, text, buttons, parent);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  // The box sizes itself when shown, from its layout's least width: a row that asks for
  // the caption's room widens it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const QMargins m = grid->contentsMargins();
    grid->addItem(new QSpacerItem(captionWidth(caption) - m.left() - m.right(), 0, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

namespace {
enum Column { kName, kSize, kType, kTime };

// One decimal below ten units, as file managers show them, with the decimal comma.
QString scaled(qint64 bytes, int power, const QString& unit) {
  // 1536 bytes at power 1 give 1536 / 1024 = 1.5, shown as «1,5 КБ». The shift is done in 64 bits,
  // as power 4 and up would not fit an int.
  const double value = double(bytes) / double(qint64(1) << (10 * power));
  QString number = value < 10 ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
  number.replace(QLatin1Char('.'), QLatin1Char(','));
  return number + QLatin1Char(' ') + unit;
}

class RussianColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.column() == kName) return QIdentityProxyModel::data(index, role);
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files) return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
      case kSize: return info.isDir() ? QString() : fileSizeText(info.size());
      case kType: return fileTypeText(info);
      case kTime: return fileTimeText(info.lastModified());
      default: return QIdentityProxyModel::data(index, role);
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
      return QIdentityProxyModel::headerData(section, orientation, role);
    switch (section) {
      case kName: return QStringLiteral("Имя");
      case kSize: return QStringLiteral("Размер");
      case kType: return QStringLiteral("Тип");
      case kTime: return QStringLiteral("Изменён");
      default: return QIdentityProxyModel::headerData(section, orientation, role);
    }
  }
};
}  // namespace

QString fileSizeText(qint64 bytes) {
  static const QString units[] = {QStringLiteral("КБ"), QStringLiteral("МБ"), QStringLiteral("ГБ"),
                                  QStringLiteral("ТБ"), QStringLiteral("ПБ"), QStringLiteral("ЭБ")};
  if (bytes < 1024) return QString::number(std::max<qint64>(bytes, 0)) + QStringLiteral(" байт");
  // Power 1 is units[0]. The limit of 6 keeps the shift at 60 bits or less, within qint64. 1048064
  // bytes stop at power 1 in the loop, but 1048064 / 1024 = 1023.5 moves them on to «1,0 МБ».
  int power = 1;
  while (power < 6 && bytes >= (qint64(1) << (10 * (power + 1)))) ++power;
  // 1023.96 KiB would round to «1024 КБ»: such a size is shown in the next unit.
  if (power < 6 && double(bytes) / double(qint64(1) << (10 * power)) >= 1023.5) ++power;
  return scaled(bytes, power, units[power - 1]);
}

QString fileTypeText(const QFileInfo& info) {
  // The order matters: a missing file also fails isFile, so exists is asked before it. QFileInfo
  // follows links, so a link to a folder is a folder.
  if (info.isDir()) return QStringLiteral("Папка");
  if (!info.exists()) return QStringLiteral("Неизвестно");   // a dangling link
  if (!info.isFile()) return QStringLiteral("Особый файл");  // a device, FIFO or socket
  // Only the part after the last dot counts: a.tar.gz becomes «Файл GZ».
  const QString suffix = info.suffix();
  if (suffix.isEmpty()) return QStringLiteral("Файл");
  return QStringLiteral("Файл ") + suffix.toUpper();
}

QString fileTimeText(const QDateTime& time) {
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
}

void russifyFileDialog(QFileDialog& dialog) {
  // Set before the lookup below: a native dialog has no Qt tree view to find and no use for the
  // proxy model.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setProxyModel(new RussianColumns(&dialog));
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  QHeaderView* header = view->header();
  const QFontMetrics fm(view->font());
  const QFontMetrics headerFm(header->font());
  // Room for the widest text a column shows, its caption and the sort arrow.
  const QString widest[] = {QString(), fileSizeText(1023), QStringLiteral("Особый файл"),
                            fileTimeText(QDateTime(QDate(2000, 10, 28), QTime(20, 48)))};
  int columns = 0;
  // The name column is skipped; its empty entry in widest only keeps the indexes equal to the
  // column numbers.
  for (int c = kSize; c <= kTime; ++c) {
    const QString caption = dialog.proxyModel()->headerData(c, Qt::Horizontal).toString();
    const int need = std::max(fm.horizontalAdvance(widest[c]), headerFm.horizontalAdvance(caption)) + 32;
    header->resizeSection(c, std::max(header->sectionSize(c), need));
    columns += header->sectionSize(c);
  }
  // Wide enough to show every column beside a name and the side bar without scrolling.
  const int nameAndSideBar = fm.horizontalAdvance(QStringLiteral("x")) * 60;
  dialog.resize(std::max(dialog.width(), columns + nameAndSideBar), std::max(dialog.height(), 440));
}

}  // namespace rad::translations
