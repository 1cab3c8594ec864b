#include "link/host/serial_link.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <optional>

#include "files/texts/file_texts.h"
#include "link/session/port_map.h"
#include "link/texts/link_texts.h"

namespace rad::link::host {

namespace {

// The group whose membership would open the device, or empty when none would: the
// group may not both read and write it, or it is root's.
std::string helpfulGroupOf(const QString& device) {
  struct stat st {};
  if (::stat(QFile::encodeName(device).constData(), &st) != 0) return {};
  if (!session::groupMembershipHelps(st.st_gid, st.st_mode)) return {};
  const group* g = ::getgrgid(st.st_gid);
  return g ? g->gr_name : std::to_string(st.st_gid);
}

// Why a device would not open as a serial port, in Russian and from the system itself:
// the port's error texts are English ("Inappropriate ioctl for device") and often say
// less. Probes without blocking: a FIFO or a file is never read.
std::string openReason(const QString& device) {
  const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return rad::files::systemReason(errno);
  struct stat st {};
  termios tio{};
  std::string reason;
  if (::fstat(fd, &st) != 0)
    reason = rad::files::systemReason(errno);
  else if (S_ISFIFO(st.st_mode))
    reason = texts::notSerialText(session::NotSerial::Fifo);
  else if (S_ISREG(st.st_mode))
    reason = texts::notSerialText(session::NotSerial::RegularFile);
  else if (!S_ISCHR(st.st_mode))
    reason = texts::notSerialText(session::NotSerial::OtherKind);
  else if (::tcgetattr(fd, &tio) != 0)
    reason = rad::files::systemReason(errno);
  else
    reason = texts::notSerialText(session::NotSerial::NoLineSettings);
  ::close(fd);
  return reason;
}

}  // namespace

SerialLink::SerialLink(DeviceLookup devices, QObject* parent) : QObject(parent), devices_(std::move(devices)) {
  connect(&port_, &QSerialPort::readyRead, this, &SerialLink::readArrivals);
  connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink() { close(); }

session::OpenResult SerialLink::openComPort(int comNumber) {
  using session::OpenFailure;
  close();
  const PortDevice chosen = comNumber >= 1 && comNumber <= 4 ? devices_(comNumber) : PortDevice{};
  if (!chosen.error.empty()) return {false, chosen.error};
  const QString device = chosen.device;
  if (device.isEmpty()) return {false, texts::describeOpenFailure(session::OpenFailure::NotConfigured, "", "", "")};
  const std::string dev = chosen.name();
  device_ = dev;
  // The port library opens the path as text: a byte that is no UTF-8 would open another.
  if (QFile::encodeName(device).toStdString() != dev)
    return {false, texts::describeOpenFailure(session::OpenFailure::Other, dev, "", texts::kDeviceNameNotUtf8)};
  port_.setPortName(device);
  port_.setBaudRate(QSerialPort::Baud9600);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::TwoStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    const auto error = port_.error();
    session::OpenFailure kind = session::OpenFailure::Other;
    if (error == QSerialPort::DeviceNotFoundError) {
      kind = session::OpenFailure::NotFound;
    } else if (error == QSerialPort::PermissionError) {
      // The same error for a lock held by another program and for missing rights.
      const bool allowed = ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
      kind = allowed ? session::OpenFailure::Busy : session::OpenFailure::NoPermission;
    }
    const std::string reason =
        texts::describeOpenFailure(kind, dev, kind == session::OpenFailure::NoPermission ? helpfulGroupOf(device) : "",
                                   kind == session::OpenFailure::Other ? openReason(device) : std::string());
    port_.clearError();
    return {false, reason};
  }
  // The port's own lock goes by the device's name; a lock on the open device itself
  // also stops a program that reaches it by another name (a link, /dev/pts/N), as
  // other serial programs lock it.
  if (::flock(int(port_.handle()), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    port_.close();
    port_.clearError();
    const bool busy = err == EWOULDBLOCK;
    return {false, texts::describeOpenFailure(busy ? session::OpenFailure::Busy : session::OpenFailure::Other, dev, "",
                                              busy ? std::string() : rad::files::systemReason(err))};
  }
  // Pseudo-terminals refuse the modem lines; that is no failure of the open.
  port_.setDataTerminalReady(true);
  port_.setRequestToSend(true);
  port_.clearError();
  faultReported_ = false;
  return {true, {}};
}

void SerialLink::close() {
  if (port_.isOpen()) port_.close();
  port_.clearError();
}

std::string SerialLink::send(std::string_view bytes) {
  if (!port_.isOpen()) return texts::kPortNotOpen;
  if (port_.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
    return texts::sendFailedText(portError());
  return {};
}

void SerialLink::discardInput() {
  if (port_.isOpen()) port_.clear(QSerialPort::Input);
}

bool SerialLink::waitWritten(int ms) {
  while (port_.isOpen() && port_.bytesToWrite() > 0)
    if (!port_.waitForBytesWritten(ms)) return false;
  return true;
}

void SerialLink::readArrivals() {
  // The receiver may open modal boxes or end the session; bytes that came meanwhile
  // are taken here, as readyRead is not raised again while it runs.
  while (port_.isOpen() && port_.bytesAvailable() > 0) {
    const QByteArray chunk = port_.read(2048);
    if (chunk.isEmpty()) break;
    if (receiver_) receiver_(reinterpret_cast<const uint8_t*>(chunk.constData()), std::size_t(chunk.size()));
  }
}

bool SerialLink::hungUp() {
  // A terminal whose other side has gone polls readable with nothing to read, and
  // QSerialPort reports that as a read error on every turn of the event loop.
  pollfd p{int(port_.handle()), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
  if (faultReported_ || !port_.isOpen()) return;
  const bool gone = hungUp();
  if (error != QSerialPort::ResourceError && !(error == QSerialPort::ReadError && gone)) return;
  faultReported_ = true;
  // After a hang-up the port's error is whatever errno held last: say what happened.
  if (fault_)
    fault_(QString::fromStdString(texts::lineLostText(device_, gone ? std::nullopt : std::optional(portError()))));
}

session::PortError SerialLink::portError() const {
  switch (port_.error()) {
    case QSerialPort::WriteError: return session::PortError::Write;
    case QSerialPort::ReadError: return session::PortError::Read;
    case QSerialPort::ResourceError: return session::PortError::Resource;
    case QSerialPort::UnsupportedOperationError: return session::PortError::Unsupported;
    case QSerialPort::TimeoutError: return session::PortError::Timeout;
    case QSerialPort::NotOpenError: return session::PortError::NotOpen;
    default: return session::PortError::Other;
  }
}

}  // namespace rad::link::host
