#pragma once
// The speed histogram (PnlHistogram): a chart image as wide as the screen and 24 pixels high at
// 1,1 of a white, sunken panel. Black with maroon grid lines at a quarter, half and three
// quarters of the height; each tick shifts the chart 5 pixels right and draws a lime bar at x = 7.

#include <QFrame>
#include <QImage>
#include <optional>

namespace halvoreen {

class HistogramPanel : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kChartHeight = 24;
  HistogramPanel(int chartWidth, QWidget* parent = nullptr);
  // One tick: shift, then a bar of the given height (none: nothing received).
  void Tick(std::optional<int> bar);
  const QImage& chart() const { return chart_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage chart_;
};

}  // namespace halvoreen
