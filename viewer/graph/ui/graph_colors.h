#pragma once
// The six colours of the graph.
#include <QColor>

namespace rad::viewer::graph {

struct GraphColors {
  enum Role { Background = 0, Axes, Graph, Captions, Cursor, Grid, RoleCount };

  QColor background{255, 255, 255};
  QColor axes{128, 128, 128};
  QColor graph{0, 0, 255};
  QColor captions{0, 0, 255};
  QColor cursor{0, 255, 0};
  QColor grid{0, 128, 128};

  static GraphColors defaults() { return {}; }
  QColor& operator[](int role) {
    QColor* all[] = {&background, &axes, &graph, &captions, &cursor, &grid};
    return *all[role >= 0 && role < RoleCount ? role : 0];
  }
  const QColor& operator[](int role) const { return (*const_cast<GraphColors*>(this))[role]; }
  bool operator==(const GraphColors&) const = default;
};

inline const QColor kMarkColor{255, 0, 0};         // red parts of the step line, zoom clicks
inline const QColor kPendingColor{192, 192, 192};  // the area while no series is chosen

// The band over time that downloads disagree about: a quarter of the way from the
// background to red.
inline QColor conflictBandColor(const QColor& background) {
  auto towards = [](int from, int to) { return from + (to - from) / 4; };
  return QColor(towards(background.red(), 255), towards(background.green(), 0), towards(background.blue(), 0));
}

// The band over a gap of a history, where nothing was measured: a tenth of the way
// from the background to black, lighter than every mark.
inline QColor gapBandColor(const QColor& background) {
  auto towards = [](int from) { return from - from / 10; };
  return QColor(towards(background.red()), towards(background.green()), towards(background.blue()));
}

}  // namespace rad::viewer::graph
