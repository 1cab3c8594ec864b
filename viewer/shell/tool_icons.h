#pragma once
#include <QIcon>
#include <QString>

namespace rad::viewer::shell {

// The tool bar's pictures, drawn at run time so no image file can go missing.
QIcon toolIcon(const QString& name);

}  // namespace rad::viewer::shell
