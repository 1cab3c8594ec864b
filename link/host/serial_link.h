#pragma once
// The serial line of the link program: QSerialPort at 9600 8N2, no flow control.
#include <QObject>
#include <QSerialPort>
#include <array>
#include <functional>

#include "link/host/settings.h"
#include "link/session/link_host.h"
#include "link/session/port_map.h"

namespace rad::link::host {

class SerialLink : public QObject, public session::Port {
  Q_OBJECT
 public:
  // COM1..COM4 (1..4) to their devices, asked at every session's start, so a changed
  // radcomm.ini counts without a restart.
  using DeviceLookup = std::function<PortDevice(int comNumber)>;
  explicit SerialLink(DeviceLookup devices, QObject* parent = nullptr);
  ~SerialLink() override;

  void setReceiver(Receiver receiver) override { receiver_ = std::move(receiver); }
  session::OpenResult openComPort(int comNumber) override;
  void close() override;
  std::string send(std::string_view bytes) override;
  void discardInput() override;
  // Waits until everything sent has left for the line; false when it did not in `ms`.
  bool waitWritten(int ms);

  // A line fault after opening (adapter unplugged), reported once per session.
  void setFaultHandler(std::function<void(const QString&)> handler) { fault_ = std::move(handler); }

 private:
  void readArrivals();
  void onError(QSerialPort::SerialPortError error);
  bool hungUp();
  session::PortError portError() const;

  DeviceLookup devices_;
  std::string device_;  // as configured or given: the name the user knows
  QSerialPort port_;
  Receiver receiver_;
  std::function<void(const QString&)> fault_;
  bool faultReported_ = false;
};

}  // namespace rad::link::host
