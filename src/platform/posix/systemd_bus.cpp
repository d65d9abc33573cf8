#include "platform/posix/systemd_bus.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>

#include "platform/posix/errno_error.h"

namespace korvel::platform::posix {
namespace {

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kObjectPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";

// The errno of a failed call, with the manager's own explanation where it gave one.
OsError BusError(int result, const sd_bus_error& error) {
  OsError failure = ErrnoError(-result);
  if (error.message != nullptr && error.message[0] != '\0') failure.description = error.message;
  return failure;
}

// One method call whose arguments are a list holding the unit file name, then the booleans.
Status CallWithUnitFile(const char* method, const std::string& unitFileName, bool withForce) {
  sd_bus* bus = nullptr;
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without the C compound literal
  char* files[] = {const_cast<char*>(unitFileName.c_str()), nullptr};
  int r = sd_bus_open_system(&bus);
  if (r >= 0)
    r = sd_bus_message_new_method_call(bus, &call, kDestination, kObjectPath, kManager, method);
  if (r >= 0) r = sd_bus_message_append_strv(call, files);
  if (r >= 0)
    r = withForce ? sd_bus_message_append(call, "bb", 0, 0)  // persistent, no force
                  : sd_bus_message_append(call, "b", 0);     // persistent
  if (r >= 0) r = sd_bus_call(bus, call, 0, &error, &reply);
  const Status result = r < 0 ? Status(BusError(r, error)) : Ok();
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_flush_close_unref(bus);
  return result;
}

}  // namespace

bool SystemdRuns() { return sd_booted() > 0; }

Status SystemdEnableUnit(const std::string& unitFileName) {
  return CallWithUnitFile("EnableUnitFiles", unitFileName, true);
}

Status SystemdDisableUnit(const std::string& unitFileName) {
  return CallWithUnitFile("DisableUnitFiles", unitFileName, false);
}

Status SystemdReload() {
  sd_bus* bus = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without the C compound literal
  int r = sd_bus_open_system(&bus);
  if (r >= 0)
    r = sd_bus_call_method(bus, kDestination, kObjectPath, kManager, "Reload", &error, &reply,
                           nullptr);
  const Status result = r < 0 ? Status(BusError(r, error)) : Ok();
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return result;
}

}  // namespace korvel::platform::posix
