#pragma once
// The serial line of the link program: QSerialPort at 9600 8N2, no flow control.
#include <QObject>
#include <QSerialPort>
#include <array>
#include <functional>

#include "link_host.h"

namespace radcomm {

class SerialLink : public QObject, public rad::link::Port {
  Q_OBJECT
 public:
  explicit SerialLink(std::array<QString, 4> devices, QObject* parent = nullptr);
  ~SerialLink() override;

  void setReceiver(Receiver receiver) override { receiver_ = std::move(receiver); }
  rad::link::OpenResult openComPort(int comNumber) override;
  void close() override;
  std::string send(std::string_view bytes) override;
  // Waits until everything sent has left for the line; false when it did not in `ms`.
  bool waitWritten(int ms);

  // A line fault after opening (adapter unplugged), reported once per session.
  void setFaultHandler(std::function<void(const QString&)> handler) { fault_ = std::move(handler); }

 private:
  void readArrivals();
  void onError(QSerialPort::SerialPortError error);
  bool hungUp();

  std::array<QString, 4> devices_;
  QString device_;  // as configured: the name the user knows
  QSerialPort port_;
  Receiver receiver_;
  std::function<void(const QString&)> fault_;
  bool faultReported_ = false;
};

}  // namespace radcomm
