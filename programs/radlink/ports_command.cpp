/*
 * Builds the lines and the JSON side by side, joining two sources by device path: the ports the
 * settings assign and the adapters that are plugged in. The adapters are gathered first, because
 * the loop over the ports writes into each adapter the COM names that lead to it; only then are
 * the adapters printed. Paths are compared as plain strings, and device paths pass through
 * printableName for the lines only, while the JSON gets them unchanged.
 */
#include "programs/radlink/ports_command.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "files/printable_name.h"
#include "programs/radlink/port_listing.h"

namespace rad::programs::radlink {

using namespace rad::link;
using output::JsonArray;
using output::JsonObject;
using output::JsonValue;

namespace {

struct Adapter {
  std::string device;
  std::string description, manufacturer, serialNumber;
  // Both stay empty for an adapter known only by its stable name; the product id also when Qt
  // reports none.
  std::optional<uint16_t> vendorId, productId;
  std::vector<std::string> stableNames;
  std::vector<std::string> ports;  // COMn that lead to it
};

// An empty text means nothing is known, which a script sees as null rather than "".
JsonValue stringOrNull(const std::string& s) { return s.empty() ? JsonValue() : JsonValue(s); }
JsonArray strings(const std::vector<std::string>& list) {
  JsonArray a;
  for (const std::string& s : list) a.append(s);
  return a;
}
std::string shown(const std::string& path) { return files::printableName(path); }

// Four digits and the closing zero fill the five bytes exactly, as a uint16_t never needs more:
// 0x1a gives "001a".
std::string hex4(uint16_t n) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", n);
  return text;
}

// The serial ports with USB ids (on-board ports have none), and whatever the stable
// names lead to: both are adapters an operator may plug in.
std::vector<Adapter> findAdapters() {
  std::vector<Adapter> out;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    if (!info.hasVendorIdentifier()) continue;
    Adapter a;
    a.device = info.systemLocation().toStdString();
    a.description = info.description().toStdString();
    a.manufacturer = info.manufacturer().toStdString();
    a.serialNumber = info.serialNumber().toStdString();
    a.vendorId = info.vendorIdentifier();
    if (info.hasProductIdentifier()) a.productId = info.productIdentifier();
    out.push_back(std::move(a));
  }
  // Runs after Qt's list is complete, so that a link joins the entry already there; a device Qt
  // did not give USB ids for gets an entry with its path alone.
  for (const StableName& n : stableNames()) {
    auto it = std::find_if(out.begin(), out.end(), [&](const Adapter& a) { return a.device == n.device; });
    // Taking the iterator from insert matters, since growing the vector may invalidate older ones.
    // A second link to the same device then finds this entry, so no device is doubled.
    if (it == out.end()) it = out.insert(out.end(), Adapter{n.device, {}, {}, {}, {}, {}, {}, {}});
    it->stableNames.push_back(n.link);
  }
  // Plain string order: /dev/ttyUSB10 comes before /dev/ttyUSB2.
  std::sort(out.begin(), out.end(), [](const Adapter& a, const Adapter& b) { return a.device < b.device; });
  return out;
}

// With ports COM1 and COM3, description "Adapter" and ids 0x12ab and 1, this gives "  /dev/ttyUSB0
// — COM1 COM3: Adapter, USB 12ab:0001". Empty details are skipped, and with none the line ends
// after the ports.
std::string adapterLine(const Adapter& a) {
  std::string line = "  " + shown(a.device);
  if (!a.ports.empty()) {
    line += " —";
    for (const std::string& p : a.ports) line += " " + p;
  }
  std::vector<std::string> about;
  if (!a.description.empty()) about.push_back(a.description);
  if (!a.manufacturer.empty()) about.push_back("изготовитель " + a.manufacturer);
  if (!a.serialNumber.empty()) about.push_back("серийный номер " + a.serialNumber);
  if (a.vendorId) about.push_back("USB " + hex4(*a.vendorId) + ":" + (a.productId ? hex4(*a.productId) : "????"));
  for (std::size_t i = 0; i < about.size(); ++i) line += (i == 0 ? ": " : ", ") + files::printableName(about[i]);
  return line;
}

}  // namespace

PortsListing listPorts(const host::Settings& settings) {
  PortsListing out;
  const std::string ini = settings.fileName().toStdString();
  const bool iniThere = QFileInfo::exists(settings.fileName());
  out.lines.push_back("Файл настроек: " + shown(ini) +
                      (iniThere ? "" : " (его нет: у всех портов устройства по умолчанию)"));
  out.json["settings_file"] = ini;

  std::vector<Adapter> adapters = findAdapters();
  std::vector<std::string> devices;  // as the ports name them
  JsonArray ports;
  for (int i = 0; i < 4; ++i) {
    const std::string com = "COM" + std::to_string(i + 1);
    const host::PortDevice p = settings.portDevice(i);
    const std::string device = p.device.toStdString();
    JsonObject o;
    o["port"] = com;
    o["device"] = stringOrNull(device);
    o["configured"] = p.configured;
    // An unassigned port carries the same JSON keys as a checked one, so a script need not test
    // for them. It has no path to check or to match with an adapter.
    if (device.empty()) {
      out.lines.push_back(com + ": не назначен: " + p.error);
      o["state"] = "not_assigned";
      o["exists"] = false;
      o["accessible"] = false;
      o["resolved"] = JsonValue();
      o["group"] = JsonValue();
      o["problem"] = p.error;
      ports.append(o);
      continue;
    }
    devices.push_back(device);
    const DeviceAccess a = checkDevice(device);
    const bool ready = a.state == DeviceAccess::State::Ready;
    std::string line = com + ": " + shown(device);
    if (!a.resolved.empty()) line += " → " + shown(a.resolved);
    line += std::string(p.configured ? " (из radcomm.ini)" : " (по умолчанию)") + ": ";
    out.lines.push_back(line + (ready ? "доступен для чтения и записи" : a.problem));
    o["state"] = stateCode(a.state);
    // A path that is no character device, or that this user may not open, still counts as
    // existing.
    o["exists"] = a.state != DeviceAccess::State::Missing && a.state != DeviceAccess::State::Unreadable;
    o["accessible"] = ready;
    o["resolved"] = stringOrNull(a.resolved);
    o["group"] = stringOrNull(a.group);
    o["problem"] = stringOrNull(a.problem);
    ports.append(o);
    // `resolved` is empty when the name is already the device itself. A port set to a by-id link
    // that leads to /dev/ttyUSB0 therefore matches the adapter /dev/ttyUSB0, and several ports may
    // match the same one.
    const std::string leadsTo = a.resolved.empty() ? device : a.resolved;
    for (Adapter& ad : adapters)
      if (ad.device == leadsTo) ad.ports.push_back(com);
  }
  out.json["ports"] = ports;

  JsonArray found;
  std::string unused;  // a stable name no port names yet
  if (adapters.empty())
    out.lines.push_back("Переходники USB не найдены.");
  else
    out.lines.push_back("Переходники USB:");
  for (const Adapter& a : adapters) {
    out.lines.push_back(adapterLine(a));
    for (const std::string& s : a.stableNames) out.lines.push_back("    постоянное имя: " + shown(s));
    // Compared with the names as configured, not as resolved: a port set to /dev/ttyUSB0 leaves
    // that adapter's stable name free to be suggested. The first one found, in device order, is
    // kept.
    for (const std::string& s : a.stableNames)
      if (unused.empty() && std::find(devices.begin(), devices.end(), s) == devices.end()) unused = s;
    JsonObject o;
    o["device"] = a.device;
    o["description"] = stringOrNull(a.description);
    o["manufacturer"] = stringOrNull(a.manufacturer);
    o["serial_number"] = stringOrNull(a.serialNumber);
    o["vendor_id"] = JsonValue::orNull(a.vendorId);
    o["product_id"] = JsonValue::orNull(a.productId);
    o["stable_names"] = strings(a.stableNames);
    o["ports"] = strings(a.ports);
    found.append(o);
  }
  out.json["usb_adapters"] = found;
  if (!unused.empty())
    out.lines.push_back(
        "Постоянное имя не меняется, когда переходник подключают заново или в другое гнездо: "
        "впишите его в radcomm.ini, раздел [ports] (например, COM1=" +
        shown(unused) + ").");
  return out;
}

}  // namespace rad::programs::radlink
