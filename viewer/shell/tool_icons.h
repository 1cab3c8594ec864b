#pragma once
#include <QIcon>
#include <QString>

// The tool bar's pictures, drawn at run time so no image file can go missing.
QIcon toolIcon(const QString& name);
